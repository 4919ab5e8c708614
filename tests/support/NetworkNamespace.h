// Moves the calling thread (and the threads it creates afterwards) into a
// network namespace of its own with only the loopback interface up, so that
// a test's sockets cannot reach or be reached from any other address.
// Header-only, so that the fuzzers and benchmarks can use it too.
#ifndef QDXC_TESTS_SUPPORT_NETWORKNAMESPACE_H
#define QDXC_TESTS_SUPPORT_NETWORKNAMESPACE_H

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

inline bool BringLoopbackUp() {
  int probe = socket(AF_INET, SOCK_DGRAM, 0);
  if (probe < 0) {
    return false;
  }
  ifreq request{};
  strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ioctl(probe, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ioctl(probe, SIOCSIFFLAGS, &request) == 0;
  close(probe);
  return up;
}

// False when the system refuses (no privilege to create namespaces); the
// thread then stays where it was.
inline bool EnterPrivateNetworkNamespace() {
  return unshare(CLONE_NEWNET) == 0 && BringLoopbackUp();
}

#endif
