/*
 * A scripted front on a loopback TCP socket: a background thread in Run accepts one client at a
 * time, splits incoming bytes into frames, records parsed messages, answers them and sends
 * heartbeats. Shared state sits behind m_mutex; methods ending in Locked expect it held, and
 * m_changed is notified when received messages or the connection change, so WaitFor can wake.
 * Replies come from a test's answerer for the tid if set, else built-in answers for handshake, key
 * check and login, else an echo. Published topic messages are stored so a login can replay them
 * from a given number; later publishes then go out live until the connection closes.
 */
#include "support/TestFront.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/rand.h>

#include <chrono>

#include "support/TestKeys.h"

namespace {

// A built-in reply carries the request's transaction id plus one.
const unsigned int kTidLogin = 0x3000;
const unsigned int kTidHandshake = 0x18658;
const unsigned int kTidVerifyKey = 0x1865A;
const unsigned int kTidDissemination = 0xF102;
const unsigned short kFieldRspInfo = 0x0000;
const unsigned short kFieldDissemination = 0x1001;
const unsigned short kFieldRspUserLogin = 0x1003;
const unsigned short kFieldQueryFreq = 0x4430;
const unsigned short kFieldRspApiHandshake = 0x442C;
const unsigned short kFieldReqVerifyApiKey = 0x442D;
const char kKeyVersion[] = "API_20171207_V1";

// Unlike RecordBytes' reader, this takes the offset by value and does not move it; bytes at
// through at+size-1 must exist.
unsigned int GetBig(const std::string& bytes, size_t at, int size) {
  unsigned int value = 0;
  for (int i = 0; i < size; ++i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  }
  return value;
}

// A character array of its full declared size, zero-filled.
std::string Chars(const std::string& text, size_t size) {
  // Longer text is cut and shorter text is NUL-padded: Chars("ab", 4) gives a, b and two NULs.
  std::string out = text.substr(0, size);
  out.resize(size, '\0');
  return out;
}

// Series 2 maps to topic 0 and any other series to topic 1, so Publish with a non-topic series
// stores into topic 1.
int TopicOf(unsigned short series) { return series == 2 ? 0 : 1; }

bool IsTopic(unsigned short series) { return series == 2 || series == 3; }

}  // namespace

// Listen starts the thread only when bind, listen and getsockname all succeed; otherwise
// m_listenFd is -1 and no thread runs.
CTestFront::CTestFront(int heartbeatMs) : m_heartbeatMs(heartbeatMs) { Listen("127.0.0.1"); }

CTestFront::CTestFront(int heartbeatMs, const std::string& address) : m_heartbeatMs(heartbeatMs) {
  Listen(address);
}

void CTestFront::Listen(const std::string& text) {
  m_address = text;
  m_listenFd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // sin_port stays 0, so the system picks a free port, which getsockname reads back into address.
  inet_pton(AF_INET, text.c_str(), &address.sin_addr);
  socklen_t size = sizeof address;
  if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(m_listenFd, 8) != 0 ||
      getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(m_listenFd);
    m_listenFd = -1;
    return;
  }
  m_port = ntohs(address.sin_port);
  m_thread = std::thread([this] { Run(); });
}

CTestFront::~CTestFront() {
  // Run sees m_stop within one 10 ms poll; the sockets are closed only after the thread has
  // joined.
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  std::lock_guard<std::mutex> lock(m_mutex);
  CloseLocked();
  if (m_listenFd >= 0) close(m_listenFd);
}

// The port is the one the system chose when Listen bound the socket.
std::string CTestFront::Location() const {
  return "tcp://" + m_address + ":" + std::to_string(m_port);
}

void CTestFront::SetLoginVersion(unsigned char version) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_loginVersion = version;
}

void CTestFront::SetTradingDay(const std::string& day) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_tradingDay = day;
}

void CTestFront::SetQueryFreq(int freq) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_queryFreq = freq;
}

void CTestFront::SetAnswerRequests(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_answerRequests = on;
}

// A later answerer for the same tid replaces the earlier one.
void CTestFront::SetAnswerer(unsigned int tid, Answerer answerer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_answerers[tid] = std::move(answerer);
}

unsigned int CTestFront::Publish(unsigned short series, unsigned int tid, const std::string& body) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const int topic = TopicOf(series);
  // Bodies are numbered from 1 by their place in the topic: the third publish on a topic gets 3,
  // the number a login uses to resume.
  m_topics[topic].push_back(body);
  m_topicTids[topic].push_back(tid);
  const unsigned int number = static_cast<unsigned int>(m_topics[topic].size());
  // Sent at once only after a login has made the topic live on the current connection; otherwise
  // it waits for a replay.
  if (m_topicLive[topic]) {
    TMessage m;
    m.series = series;
    m.tid = tid;
    m.number = number;
    m.fieldCount = 1;
    m.body = body;
    SendLocked(m);
  }
  return number;
}

unsigned int CTestFront::TopicSize(unsigned short series) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<unsigned int>(m_topics[TopicOf(series)].size());
}

// The frame goes out as given, without SendLocked's numbering or gaps.
bool CTestFront::SendMessage(const TMessage& message) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return WriteLocked(MessageFrame(message));
}

bool CTestFront::SendRaw(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return WriteLocked(bytes);
}

bool CTestFront::SendMalformed() {
  // Extension length 1 cannot hold a tag and a data length.
  return SendRaw(Bytes({2, 1, 0, 0, 0}));
}

// The listener stays open, so the client can reconnect and Sessions goes up.
void CTestFront::Drop() {
  std::lock_guard<std::mutex> lock(m_mutex);
  CloseLocked();
}

void CTestFront::Stall(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_stalled = on;
}

void CTestFront::InjectGap(unsigned short series) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The flag is consumed by the next message SendLocked sends in that series.
  m_gap[series % 5] = true;
}

// A copy, so the caller can read it without the lock.
std::vector<TReceived> CTestFront::Received() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_received;
}

int CTestFront::Sessions() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_session;
}

bool CTestFront::Connected() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_fd >= 0;
}

int CTestFront::HeartbeatsReceived() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_heartbeats;
}

bool CTestFront::WaitFor(const std::function<bool(const std::vector<TReceived>&)>& pred,
                         int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // pred runs with m_mutex held on each wakeup, so it must not call this front's locking methods.
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return pred(m_received); });
}

bool CTestFront::WaitForTid(unsigned int tid, int timeoutMs, TReceived* out, int session) {
  return WaitFor(
      [&](const std::vector<TReceived>& received) {
        for (const TReceived& r : received) {
          // session 0 matches any session; the earliest match is copied out.
          if (r.message.tid == tid && (session == 0 || r.session == session)) {
            if (out != nullptr) *out = r;
            return true;
          }
        }
        return false;
      },
      timeoutMs);
}

void CTestFront::SetHandshakeKeyLength(int length) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_handshakeKeyLength = length;
}

// Accept clears the key, so it is empty until a handshake on the current connection succeeds.
std::string CTestFront::SessionKey() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_sessionKey;
}

std::string CTestFront::RspInfo(int errorId, const std::string& message) {
  // The data is a 4-byte error id and an 81-byte message array: 4 + 81 = 85 bytes.
  return Field(kFieldRspInfo, BigEndian(static_cast<unsigned int>(errorId), 4) + Chars(message, 81));
}

std::string CTestFront::Dissemination(unsigned short series, int number) {
  // 2 bytes of series and 4 of number make the 6-byte data that AnswerLogin looks for in a login.
  return Field(kFieldDissemination, BigEndian(series, 2) + BigEndian(static_cast<unsigned int>(number), 4));
}

void CTestFront::Run() {
  auto lastHeartbeat = std::chrono::steady_clock::now();
  while (!m_stop) {
    int fd;
    bool stalled;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      fd = m_fd;
      stalled = m_stalled;
    }
    pollfd entries[2] = {{m_listenFd, POLLIN, 0}, {fd, POLLIN, 0}};
    // While stalled the connection is left out of the poll, so its bytes wait in the socket until
    // Stall(false).
    const int count = (fd >= 0 && !stalled) ? 2 : 1;
    poll(entries, static_cast<nfds_t>(count), 10);
    if (entries[0].revents & POLLIN) Accept();
    if (count == 2 && entries[1].revents != 0) ReadConnection();
    const auto now = std::chrono::steady_clock::now();
    // The heartbeat check runs after every poll, so a heartbeat goes out at most about 10 ms late;
    // with no connection WriteLocked just returns false.
    if (now - lastHeartbeat >= std::chrono::milliseconds(m_heartbeatMs)) {
      lastHeartbeat = now;
      std::lock_guard<std::mutex> lock(m_mutex);
      // Link control package with the heartbeat tag and no data.
      if (!m_stalled) WriteLocked(Bytes({0, 2, 0, 0, 5, 0}));
    }
  }
}

void CTestFront::Accept() {
  const int fd = accept(m_listenFd, nullptr, nullptr);
  if (fd < 0) return;
  // The 2-second send timeout bounds how long a write made under the lock can block when the
  // client stops reading; a timed-out send then closes the connection in WriteLocked.
  timeval timeout{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  std::lock_guard<std::mutex> lock(m_mutex);
  // A new client replaces the old one; the partial stream, session key and sequence numbers start
  // over while the session counter goes on.
  CloseLocked();
  m_fd = fd;
  ++m_session;
  m_stream.clear();
  m_sessionKey.clear();
  for (unsigned int& s : m_sequence) s = 0;
  m_changed.notify_all();
}

void CTestFront::ReadConnection() {
  char buffer[65536];
  std::vector<TMessage> messages;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd < 0) return;
    // MSG_DONTWAIT keeps the read from blocking even when the readiness poll reported came from an
    // error or hangup.
    const ssize_t n = recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
    // 0 means the peer closed and any other error closes too; EAGAIN and EINTR just wait for the
    // next poll.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      CloseLocked();
      return;
    }
    if (n < 0) return;
    m_stream.append(buffer, static_cast<size_t>(n));
    // m_stream keeps what earlier reads appended and is handed to SplitFrames by pointer, so a
    // frame spread over several reads can still be assembled.
    TFrameSplit split = SplitFrames(&m_stream);
    for (const TFrame& frame : split.frames) {
      // Link control frames are never recorded; tag 5 only counts as a heartbeat.
      if (frame.type == 0) {
        if (frame.tag == 5) ++m_heartbeats;
        continue;
      }
      TMessage m;
      if (ParseMessage(frame, &m)) {
        m_received.push_back({m_session, m});
        messages.push_back(m);
      }
    }
    // On a framing error the connection is closed after the frames before it have been recorded.
    if (!split.ok) CloseLocked();
    m_changed.notify_all();
  }
  // Each answer retakes the lock, so the test thread can run between the answers to several
  // requests.
  for (const TMessage& m : messages) TakePackage(m);
}

void CTestFront::TakePackage(const TMessage& request) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A stalled front records requests but answers none.
  if (m_stalled) return;
  std::vector<TMessage> answers;
  auto custom = m_answerers.find(request.tid);
  if (custom != m_answerers.end()) {
    // A test's answerer, called with m_mutex held, replaces the built-in reply, even for handshake
    // or login.
    answers = custom->second(request);
  } else if (request.tid == kTidHandshake) {
    answers = {AnswerHandshake()};
  } else if (request.tid == kTidVerifyKey) {
    answers = {AnswerVerifyKey(request)};
  } else if (request.tid == kTidLogin) {
    // Login sends its own answers and replays, so nothing more is sent here.
    AnswerLogin(request);
    return;
  } else {
    answers = DefaultAnswer(request);
  }
  for (TMessage& answer : answers) {
    // An answer left with request id 0 takes the request's, so answerers need not copy it.
    if (answer.requestId == 0) answer.requestId = request.requestId;
    SendLocked(answer);
  }
}

std::vector<TMessage> CTestFront::DefaultAnswer(const TMessage& request) {
  TMessage answer;
  answer.tid = request.tid + 1;
  answer.fieldCount = 1;
  answer.body = RspInfo(0);
  // Only series 1 and 4 are echoed, and only while SetAnswerRequests is on; anything else gets no
  // answer. A request with tid 0x20 and 2 fields comes back as tid 0x21 with 3: its own two, then
  // RspInfo(0).
  if ((request.series != 1 && request.series != 4) || !m_answerRequests) {
    return {};
  }
  answer.series = request.series;
  // The request's own fields come back behind the response information.
  answer.fieldCount = static_cast<unsigned short>(request.fieldCount + 1);
  answer.body = request.body + RspInfo(0);
  return {answer};
}

TMessage CTestFront::AnswerHandshake() {
  // Each handshake makes a new random key of the length the test set.
  std::string key(static_cast<size_t>(m_handshakeKeyLength), '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(&key[0]), m_handshakeKeyLength);
  unsigned char block[128];
  int length = 0;
  TMessage answer;
  answer.tid = kTidHandshake + 1;
  // A nonzero result from the encryption is taken as failure: the reply carries error 1 and
  // m_sessionKey keeps its previous value.
  if (FrontEncryptRcvedApiShakeHandData(reinterpret_cast<const unsigned char*>(key.data()),
                                        m_handshakeKeyLength, block, &length, kKeyVersion) != 0) {
    answer.fieldCount = 1;
    answer.body = RspInfo(1, "front key");
    return answer;
  }
  m_sessionKey = key;
  answer.fieldCount = 2;
  // The handshake data is the block's 4-byte length, the block in a 301-byte array and 4 zero
  // bytes; the response information follows as a second field.
  answer.body = Field(kFieldRspApiHandshake,
                      BigEndian(static_cast<unsigned int>(length), 4) +
                          Chars(std::string(reinterpret_cast<char*>(block), static_cast<size_t>(length)), 301) +
                          BigEndian(0, 4)) +
                RspInfo(0);
  return answer;
}

TMessage CTestFront::AnswerVerifyKey(const TMessage& request) {
  TMessage answer;
  answer.tid = kTidVerifyKey + 1;
  answer.fieldCount = 1;
  // The field: its length, then the data.
  const std::string& body = request.body;
  bool good = false;
  // The field header's 4 bytes plus 305 of data (a 4-byte length and a 301-byte array) must be
  // there, and the first field must be the key check's; the encrypted data starts at offset 8.
  if (body.size() >= 4 + 305 && GetBig(body, 0, 2) == kFieldReqVerifyApiKey) {
    const int length = static_cast<int>(GetBig(body, 4, 4));
    unsigned char key[128];
    int keyLength = 0;
    // The check passes only when the length fits the 301-byte array, decryption succeeds and the
    // result equals this connection's handshake key; otherwise the answer carries error 2.
    good = length > 0 && length <= 301 &&
           FrontdecryptRcvedApiShakeHandData(reinterpret_cast<const unsigned char*>(body.data() + 8), length,
                                             key, &keyLength, kKeyVersion) == 0 &&
           std::string(reinterpret_cast<char*>(key), static_cast<size_t>(keyLength)) == m_sessionKey;
  }
  answer.body = good ? RspInfo(0) : RspInfo(2, "key not verified");
  return answer;
}

void CTestFront::AnswerLogin(const TMessage& login) {
  TMessage answer;
  answer.tid = kTidLogin + 1;
  answer.version = m_loginVersion;
  answer.requestId = login.requestId;
  // Besides the trading day and time, the record carries the session count as a 4-byte number, so
  // a test can tell connections apart; it is 9 + 9 + 68 + 4 + 4 + 13 + 45 = 152 bytes.
  const std::string record = Chars(m_tradingDay, 9) + Chars("09:00:00", 9) + Chars("", 11 + 16 + 41) +
                             BigEndian(1, 4) + BigEndian(static_cast<unsigned int>(m_session), 4) +
                             Chars("1", 13) + Chars("", 45);
  answer.body = Field(kFieldRspUserLogin, record) + RspInfo(0);
  answer.fieldCount = 2;
  // A value below -1000 leaves the query frequency field out; any other value, negative ones
  // included, goes out as a 4-byte number.
  if (m_queryFreq >= -1000) {
    answer.body += Field(kFieldQueryFreq, BigEndian(static_cast<unsigned int>(m_queryFreq), 4));
    answer.fieldCount = 3;
  }
  SendLocked(answer);
  // Each topic named by the login: where it resumes, then the replay.
  for (size_t at = 0; at + 4 <= login.body.size();) {
    const unsigned int id = GetBig(login.body, at, 2);
    const size_t length = GetBig(login.body, at + 2, 2);
    // Only 6-byte dissemination fields that lie wholly inside the body are used; every field is
    // skipped by its own length.
    if (id == kFieldDissemination && length == 6 && at + 10 <= login.body.size()) {
      const unsigned short series = static_cast<unsigned short>(GetBig(login.body, at + 4, 2));
      const int asked = static_cast<int>(GetBig(login.body, at + 6, 4));
      if (IsTopic(series)) {
        const int topic = TopicOf(series);
        const int size = static_cast<int>(m_topics[topic].size());
        // With 5 stored messages, asked 3 replays numbers 4 and 5; asked 9 or -1 starts at the end
        // and replays nothing.
        const int start = (asked < 0 || asked > size) ? size : asked;
        TMessage notice;
        notice.tid = kTidDissemination;
        notice.fieldCount = 1;
        // The notice comes first and names the number the replay starts from.
        notice.body = Dissemination(series, start);
        SendLocked(notice);
        for (int i = start; i < size; ++i) {
          TMessage m;
          m.series = series;
          m.tid = m_topicTids[topic][static_cast<size_t>(i)];
          m.number = static_cast<unsigned int>(i + 1);
          m.fieldCount = 1;
          m.body = m_topics[topic][static_cast<size_t>(i)];
          SendLocked(m);
        }
        // From here Publish sends this topic's messages at once until the connection closes.
        m_topicLive[topic] = true;
      }
    }
    at += 4 + length;
  }
}

bool CTestFront::SendLocked(TMessage message) {
  const unsigned short series = message.series;
  // Series 1 and 4 messages without a number get consecutive numbers per connection: three answers
  // in series 1 after a connect are numbered 1, 2 and 3. Series 0 and topic messages keep the
  // number given.
  if (!IsTopic(series) && series < 5 && series != 0 && message.number == 0) {
    message.number = ++m_sequence[series];
  }
  // A pending gap skips one number: after InjectGap(1), a series 1 message due to be 2 goes out as
  // 3 and the counter moves to 3, so the next one is 4.
  if (series < 5 && m_gap[series]) {
    m_gap[series] = false;
    ++message.number;
    if (!IsTopic(series) && series != 0) ++m_sequence[series];
  }
  return WriteLocked(MessageFrame(message));
}

// Sends until every byte is out; a failed or zero send closes the connection and returns false, so
// nothing more goes out on it.
bool CTestFront::WriteLocked(const std::string& bytes) {
  if (m_fd < 0) return false;
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      CloseLocked();
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  return true;
}

void CTestFront::CloseLocked() {
  if (m_fd >= 0) {
    close(m_fd);
    m_fd = -1;
  }
  // Closing ends live publishing on both topics, so the next login has to replay again.
  m_topicLive[0] = m_topicLive[1] = false;
  m_changed.notify_all();
}
