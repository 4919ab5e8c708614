#include "event/ClockSource.h"

#include "utility/WallClock.h"

namespace {

class CProcessClock : public CClockSource {
 public:
  void Now(struct timeval* now) override { g_wallClock(now); }
};

}  // namespace

CClockSource::~CClockSource() = default;

CClockSource* CClockSource::System() {
  // Never destroyed, so a dispatcher that outlives static destruction can
  // still read it.
  static CClockSource* clock = new CProcessClock;
  return clock;
}
