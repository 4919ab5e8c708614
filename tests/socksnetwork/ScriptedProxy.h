// A scripted SOCKS proxy: a connected loopback TCP pair whose proxy end has
// its answers written before the negotiation runs, and afterwards yields
// every byte the client sent.
#ifndef QDXC_TESTS_SOCKSNETWORK_SCRIPTEDPROXY_H
#define QDXC_TESTS_SOCKSNETWORK_SCRIPTEDPROXY_H

#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

class ScriptedProxy {
 public:
  ScriptedProxy();
  ~ScriptedProxy();
  ScriptedProxy(const ScriptedProxy&) = delete;
  ScriptedProxy& operator=(const ScriptedProxy&) = delete;

  bool ok() const { return m_client >= 0 && m_proxy >= 0; }
  // The client's end; the caller may hand it over (then call Release).
  int client() const { return m_client; }
  void ReleaseClient() { m_client = -1; }

  // Queues answers for the client.
  void Answer(const Bytes& bytes);
  void AnswerUrgent(unsigned char byte);
  // Closes the proxy's sending side: the client reads end of stream.
  void CloseAnswers();
  // Everything the client has sent so far.
  Bytes Received();
  // What is left unread on the client's end.
  Bytes LeftForClient();

 private:
  int m_client = -1;
  int m_proxy = -1;
};

Bytes Concat(std::initializer_list<Bytes> parts);
Bytes Text(const std::string& text);
Bytes TextZ(const std::string& text);

#endif
