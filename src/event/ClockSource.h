// Where a dispatcher reads the time of day. By default the process's wall
// clock (utility/WallClock.h); a program or a test may give a dispatcher a
// source of its own, for example to drive its timers.
#ifndef QDXC_EVENT_CLOCKSOURCE_H
#define QDXC_EVENT_CLOCKSOURCE_H

#include <sys/time.h>

class CClockSource {
 public:
  CClockSource() = default;
  virtual ~CClockSource();
  CClockSource(const CClockSource&) = delete;
  CClockSource& operator=(const CClockSource&) = delete;

  // The current time of day, as gettimeofday gives it. May be called from
  // any thread.
  virtual void Now(struct timeval* now) = 0;

  // Reads the process's wall clock; lives as long as the process.
  static CClockSource* System();
};

#endif
