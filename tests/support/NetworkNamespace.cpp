/*
 * Moves the calling thread into a new network namespace through unshare and brings its loopback
 * interface up; the result is false when either step fails.
 */
#include "support/NetworkNamespace.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

bool BringLoopbackUp() {
  int probe = socket(AF_INET, SOCK_DGRAM, 0);
  if (probe < 0) {
    return false;
  }
  ifreq request{};
  strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ioctl(probe, SIOCGIFFLAGS, &request) == 0;
  // The current flags are read first so that setting IFF_UP keeps the other flags as they are.
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ioctl(probe, SIOCSIFFLAGS, &request) == 0;
  close(probe);
  return up;
}

}  // namespace

bool EnterPrivateNetworkNamespace() { return unshare(CLONE_NEWNET) == 0 && BringLoopbackUp(); }
