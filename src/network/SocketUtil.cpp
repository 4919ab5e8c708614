/*
 * Socket helpers that each take a raw descriptor, wrap one or two system calls, and turn a failure
 * into a return value or a printed message.
 */
#include "network/SocketUtil.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

bool SetNonBlocking(int descriptor) {
  int on = 1;
  // A nonzero int with FIONBIO turns non-blocking mode on; EINTR only means the call was
  // interrupted, so it is repeated.
  while (ioctl(descriptor, FIONBIO, &on) < 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

int MoveAboveStandardDescriptors(int descriptor) {
  if (descriptor < 0 || descriptor > 2) {
    return descriptor;
  }
  // F_DUPFD_CLOEXEC gives the lowest free descriptor of 3 or more, so 0 becomes 3 when 3 is free;
  // the original is closed only once the copy exists.
  int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) {
    return descriptor;
  }
  close(descriptor);
  return moved;
}

bool BindToAnyAddress(int descriptor, int port) {
  int on = 1;
  // The result is not checked; only bind's result is returned.
  setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

void SetNoDelay(int descriptor) {
  int on = 1;
  if (setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) < 0) {
    perror("setsockopt of TCP_NODELAY error");
  }
}
