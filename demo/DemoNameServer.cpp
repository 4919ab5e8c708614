/*
 * Serves one fixed reply on a loopback port that the system chooses. The constructor binds,
 * listens and reads back the port, and it starts the thread only when all of that succeeds. That
 * thread accepts one client at a time, answers it and closes it, checking the stop flag between
 * accepts. The destructor sets the flag, joins the thread and closes the listening socket.
 */
#include "DemoNameServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

CDemoNameServer::CDemoNameServer(int frontPort) : m_frontPort(frontPort) {
  m_listenFd = socket(AF_INET, SOCK_STREAM, 0);
  // The port is left at 0, so bind takes a free one and getsockname reads it back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (m_listenFd < 0 || bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(m_listenFd, 8) != 0 ||
      getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (m_listenFd >= 0) close(m_listenFd);
    m_listenFd = -1;
    return;
  }
  m_port = ntohs(address.sin_port);
  m_thread = std::thread([this] { Run(); });
}

CDemoNameServer::~CDemoNameServer() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  if (m_listenFd >= 0) close(m_listenFd);
}

std::string CDemoNameServer::Location() const {
  return "tcp://127.0.0.1:" + std::to_string(m_port);
}

void CDemoNameServer::Run() {
  while (!m_stop) {
    pollfd entry = {m_listenFd, POLLIN, 0};
    if (poll(&entry, 1, 100) <= 0) continue;
    const int fd = accept(m_listenFd, nullptr, nullptr);
    if (fd < 0) continue;
    Answer(fd);
    close(fd);
  }
}

void CDemoNameServer::Answer(int fd) {
  // The user information (28 bytes) or nothing; either way the reply follows.
  char information[64];
  pollfd entry = {fd, POLLIN, 0};
  if (poll(&entry, 1, 500) > 0) {
    if (recv(fd, information, sizeof information, 0) < 0) return;
  }
  // Group type 1 (tcp), one entry: 127.0.0.1 and the port, low byte first.
  const unsigned char low = static_cast<unsigned char>(m_frontPort & 0xFF);
  // Front port 17001 (0x4269) gives low 0x69 and high 0x42.
  const unsigned char high = static_cast<unsigned char>(m_frontPort >> 8);
  const unsigned char reply[] = {1, 1, 127, 0, 0, 1, low, high};
  send(fd, reply, sizeof reply, MSG_NOSIGNAL);
}
