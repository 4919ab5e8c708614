// Plain-socket peers on the loopback interface for the TCP transport tests.
#ifndef QDXC_TESTS_TCPNETWORK_LOOPBACKPEER_H
#define QDXC_TESTS_TCPNETWORK_LOOPBACKPEER_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

// The loopback address of family at port; returns its size.
inline socklen_t LoopbackAddress(int family, int port, sockaddr_storage* address) {
  *address = sockaddr_storage{};
  if (family == AF_INET6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(address);
    v6->sin6_family = AF_INET6;
    v6->sin6_addr = in6addr_loopback;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    return sizeof *v6;
  }
  auto* v4 = reinterpret_cast<sockaddr_in*>(address);
  v4->sin_family = AF_INET;
  v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  v4->sin_port = htons(static_cast<uint16_t>(port));
  return sizeof *v4;
}

// A bound loopback socket (listening unless listen is false) on a port the
// system chose; closed on destruction.
struct LoopbackListener {
  LoopbackListener(int family, bool doListen = true, int backlog = 16) {
    fd = socket(family, SOCK_STREAM, 0);
    sockaddr_storage address;
    socklen_t size = LoopbackAddress(family, 0, &address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        (doListen && listen(fd, backlog) != 0) ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      close(fd);
      fd = -1;
      return;
    }
    port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                    : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  }
  ~LoopbackListener() {
    if (fd >= 0) {
      close(fd);
    }
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int fd = -1;
  int port = 0;
};

// Whether fd is still an open descriptor of this process.
inline bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

inline bool WaitFor(int fd, short events, int timeoutMs) {
  pollfd entry{fd, events, 0};
  return poll(&entry, 1, timeoutMs) == 1 && (entry.revents & events) != 0;
}

// Accepts one connection, waiting up to two seconds; -1 when none came.
inline int AcceptOne(int listenFd) {
  if (!WaitFor(listenFd, POLLIN, 2000)) {
    return -1;
  }
  return accept(listenFd, nullptr, nullptr);
}

// Connects a blocking socket to the listener; -1 on failure.
inline int ConnectTo(int family, int port) {
  int fd = socket(family, SOCK_STREAM, 0);
  sockaddr_storage address;
  socklen_t size = LoopbackAddress(family, port, &address);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), size) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The local port of a bound IPv4 socket.
inline int LocalPortOf(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

inline std::string LocationOf(const char* scheme, const char* host, int port) {
  return std::string(scheme) + "://" + host + ":" + std::to_string(port);
}

#endif
