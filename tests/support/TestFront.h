// A trading front played on loopback for the user API tests. It accepts the
// library's connection (a new one replaces the old), speaks the link layer
// with heartbeats, answers the session-level requests on series 0, answers
// requests of the dialog (1) and query (4) series on their series, numbered
// from 1 in every session, and keeps the private (2) and public (3) topics,
// which outlive the connections and client processes: a login names for each
// topic the number to resume from and the front sends a dissemination notice
// and replays from there. Every package received is recorded. Faults on
// demand: drop the connection, stall, skip a sequence number, malformed
// frames. Everything is built and taken apart with the hand-written layouts
// of support/WireBytes.h, never with the library's codecs.
#ifndef QDXC_TESTS_SUPPORT_TESTFRONT_H
#define QDXC_TESTS_SUPPORT_TESTFRONT_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/WireBytes.h"

struct TReceived {
  int session;  // 1 for the first connection accepted, and so on
  TMessage message;
};

class CTestFront {
 public:
  // Answers to one request: the packages to send back (series, number and
  // request id are filled in by the front unless already set).
  using Answerer = std::function<std::vector<TMessage>(const TMessage& request)>;

  // Listens on 127.0.0.1 at a port the system chooses; heartbeatMs: how often
  // the front sends a link heartbeat while not stalled.
  explicit CTestFront(int heartbeatMs = 1000);
  // The same on another local IPv4 address (a test's own network namespace).
  CTestFront(int heartbeatMs, const std::string& address);
  ~CTestFront();
  CTestFront(const CTestFront&) = delete;
  CTestFront& operator=(const CTestFront&) = delete;

  bool Ready() const { return m_listenFd >= 0; }
  // "tcp://<address>:<port>".
  std::string Location() const;

  // What the login answer carries.
  void SetTradingDay(const std::string& day);
  // The version byte of the login answer's header (17 by default).
  void SetLoginVersion(unsigned char version);
  // A QueryFreq field in the login answer; below -1000: none (the default).
  void SetQueryFreq(int freq);
  // Answers to dialog and query requests on or off (on by default).
  void SetAnswerRequests(bool on);
  // Replaces the answer to a request kind (any series).
  void SetAnswerer(unsigned int tid, Answerer answerer);

  // Appends a notice to a topic (2 or 3) and sends it at once to a session
  // that has logged in. Returns its sequence number.
  unsigned int Publish(unsigned short series, unsigned int tid, const std::string& body);
  unsigned int TopicSize(unsigned short series);

  // Sends a package as it is, on the current connection.
  bool SendMessage(const TMessage& message);
  bool SendRaw(const std::string& bytes);
  // A frame whose link header is invalid.
  bool SendMalformed();
  // Closes the current connection.
  void Drop();
  // Stops reading, answering and sending heartbeats, or resumes.
  void Stall(bool on);
  // The next package sent on series skips one sequence number.
  void InjectGap(unsigned short series);

  std::vector<TReceived> Received();
  int Sessions();
  bool Connected();
  int HeartbeatsReceived();
  // Waits up to timeoutMs for pred over the received packages.
  bool WaitFor(const std::function<bool(const std::vector<TReceived>&)>& pred, int timeoutMs);
  // Waits for a received package of this kind; copies it into out.
  bool WaitForTid(unsigned int tid, int timeoutMs, TReceived* out = nullptr, int session = 0);

  // The API handshake as the front plays it with the private half of the
  // handshake key: the answer carries a new session key of this length
  // (random bytes; 16 by default), and the verification is answered with
  // ErrorID 0 only when it brings that key back.
  void SetHandshakeKeyLength(int length);
  // The session key of the current connection's handshake (empty before).
  std::string SessionKey();

  // Field builders of the session-level answers.
  static std::string RspInfo(int errorId, const std::string& message = "");
  static std::string Dissemination(unsigned short series, int number);

 private:
  void Run();
  void Accept();
  void ReadConnection();
  void TakePackage(const TMessage& message);
  void AnswerLogin(const TMessage& login);
  TMessage AnswerHandshake();
  TMessage AnswerVerifyKey(const TMessage& request);
  std::vector<TMessage> DefaultAnswer(const TMessage& request);
  // Numbers the package in its series of the session (topics keep their own
  // numbers) and sends it. Under m_mutex.
  bool SendLocked(TMessage message);
  bool WriteLocked(const std::string& bytes);
  void CloseLocked();

  void Listen(const std::string& address);

  std::string m_address;
  unsigned char m_loginVersion = 17;
  int m_listenFd = -1;
  int m_port = 0;
  int m_heartbeatMs;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_fd = -1;
  int m_session = 0;
  std::string m_stream;
  bool m_stalled = false;
  bool m_answerRequests = true;
  std::string m_tradingDay = "20261214";
  int m_queryFreq = -100000;
  std::map<unsigned int, Answerer> m_answerers;
  unsigned int m_sequence[5] = {};  // per series of the current session
  std::vector<std::string> m_topics[2];  // bodies+tids of series 2 and 3
  std::vector<unsigned int> m_topicTids[2];
  bool m_topicLive[2] = {};  // the session asked for the topic
  bool m_gap[5] = {};
  int m_handshakeKeyLength = 16;
  std::string m_sessionKey;
  std::vector<TReceived> m_received;
  int m_heartbeats = 0;
};

#endif
