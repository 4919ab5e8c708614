#include "socksnetwork/ScriptedProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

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
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      listen(listener, 1) == 0 &&
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    m_client = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(m_client, reinterpret_cast<sockaddr*>(&address), size) == 0) {
      m_proxy = accept(listener, nullptr, nullptr);
    }
  }
  close(listener);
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
    send(m_proxy, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
}

void ScriptedProxy::AnswerUrgent(unsigned char byte) { send(m_proxy, &byte, 1, MSG_OOB); }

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
