// Receiving at the peer of a latency benchmark without sleeping in recv():
// the time taken is when the bytes reach the peer's socket, not when the
// scheduler wakes a sleeping reader (a plain send() on the peer's own thread
// finds its bytes there at once and never pays for that wake-up). While
// nothing is there the peer watches with poll(), which, unlike a spinning
// recv(), does not take the socket's lock away from the sender.
#ifndef QDXC_BENCH_PEERRECEIVE_H
#define QDXC_BENCH_PEERRECEIVE_H

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstddef>

// Receives exactly length bytes; false when the connection ends or fails.
inline bool ReceiveWithoutSleeping(int fd, char* buffer, size_t length) {
  size_t got = 0;
  while (got < length) {
    const ssize_t n = recv(fd, buffer + got, length - got, MSG_DONTWAIT);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd readable{fd, POLLIN, 0};
      while (poll(&readable, 1, 0) == 0) {
      }
    } else {
      return false;
    }
  }
  return true;
}

#endif  // QDXC_BENCH_PEERRECEIVE_H
