// A clock source that stands still until the test moves it, for dispatchers
// whose timers and clock a test drives.
#ifndef QDXC_TESTS_SUPPORT_MANUALCLOCK_H
#define QDXC_TESTS_SUPPORT_MANUALCLOCK_H

#include <atomic>

#include "event/ClockSource.h"

class CManualClock : public CClockSource {
 public:
  explicit CManualClock(long long seconds = 1700000000, long long microseconds = 0) {
    Set(seconds, microseconds);
  }
  void Now(struct timeval* now) override {
    long long us = m_microseconds.load();
    now->tv_sec = static_cast<time_t>(us / 1000000);
    now->tv_usec = static_cast<suseconds_t>(us % 1000000);
  }
  void Set(long long seconds, long long microseconds) {
    m_microseconds.store(seconds * 1000000 + microseconds);
  }
  void AdvanceMs(long long ms) { m_microseconds.fetch_add(ms * 1000); }

 private:
  std::atomic<long long> m_microseconds{0};
};

// A manual clock that counts its readings: a reactor reads it twice in
// every pass of its loop, once after its wait and once before its timers,
// so a test can wait for passes.
class CCountingClock : public CManualClock {
 public:
  void Now(struct timeval* now) override {
    CManualClock::Now(now);
    ++reads;
  }
  std::atomic<long> reads{0};
};

#endif
