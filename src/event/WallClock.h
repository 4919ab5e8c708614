// Where a dispatcher reads the time of day. The library reads the system
// clock; a program (or a test) may give a dispatcher a clock of its own.
#ifndef QDXC_EVENT_WALLCLOCK_H
#define QDXC_EVENT_WALLCLOCK_H

#include <sys/time.h>

class CWallClock {
 public:
  CWallClock() = default;
  virtual ~CWallClock();
  CWallClock(const CWallClock&) = delete;
  CWallClock& operator=(const CWallClock&) = delete;

  // The current time of day, as gettimeofday gives it. May be called from
  // any thread.
  virtual void Now(struct timeval* now) = 0;

  // The system's clock (gettimeofday); lives as long as the process.
  static CWallClock* System();
};

#endif
