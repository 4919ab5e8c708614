#include "event/WallClock.h"

namespace {

class CSystemClock : public CWallClock {
 public:
  void Now(struct timeval* now) override { gettimeofday(now, nullptr); }
};

}  // namespace

CWallClock::~CWallClock() = default;

CWallClock* CWallClock::System() {
  // Never destroyed, so a dispatcher that outlives static destruction can
  // still read it.
  static CSystemClock* clock = new CSystemClock;
  return clock;
}
