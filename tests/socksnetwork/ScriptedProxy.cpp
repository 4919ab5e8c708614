/*
 * Builds a connected loopback TCP pair for SOCKS tests: the constructor connects a client socket
 * to a temporary listener and accepts the proxy end. The methods write scripted answers on the
 * proxy end or drain whatever is already queued on either end without blocking. Both descriptors
 * are closed on destruction unless the client end was released.
 */
#include "socksnetwork/ScriptedProxy.h"

#include <sys/socket.h>
#include <unistd.h>

#include "tcpnetwork/LoopbackPeer.h"

namespace {

// Reads with MSG_DONTWAIT until recv returns 0 or fails, for example with nothing queued, so only
// bytes already present are returned.
Bytes DrainNow(int fd) {
  Bytes all;
  unsigned char buffer[4096];
  for (;;) {
    ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got <= 0) {
      return all;
    }
    all.insert(all.end(), buffer, buffer + got);
  }
}

}  // namespace

ScriptedProxy::ScriptedProxy() {
  // The listener is needed only until the one connection is accepted; it goes out of scope when
  // the constructor returns.
  LoopbackListener listener(AF_INET);
  if (listener.fd >= 0) {
    m_client = ConnectTo(AF_INET, listener.port);
    // m_proxy stays -1 if the connect failed, which makes ok() false.
    m_proxy = m_client >= 0 ? AcceptOne(listener.fd) : -1;
  }
}

ScriptedProxy::~ScriptedProxy() {
  if (m_client >= 0) {
    close(m_client);
  }
  if (m_proxy >= 0) {
    close(m_proxy);
  }
}

void ScriptedProxy::Answer(const Bytes& bytes) {
  if (!bytes.empty()) {
    // MSG_NOSIGNAL keeps a closed client end from raising SIGPIPE in the test process.
    send(m_proxy, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
}

// MSG_OOB sends the byte as TCP urgent data, which the client's wait sees as an exceptional
// condition rather than ordinary input.
void ScriptedProxy::AnswerUrgent(unsigned char byte) { send(m_proxy, &byte, 1, MSG_OOB); }

// Half-closes: the client can still send, and its reads past the answers return end of stream.
void ScriptedProxy::CloseAnswers() { shutdown(m_proxy, SHUT_WR); }

Bytes ScriptedProxy::Received() { return DrainNow(m_proxy); }

Bytes ScriptedProxy::LeftForClient() { return DrainNow(m_client); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes TextZ(const std::string& text) {
  Bytes bytes = Text(text);
  bytes.push_back(0);
  return bytes;
}
