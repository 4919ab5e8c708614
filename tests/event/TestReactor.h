// A select reactor that lets tests run single passes on their own thread,
// count passes, hold the new thread before its loop (for at most 10 s), and
// lengthen the wait. Its Join is bounded too.
#ifndef QDXC_TESTS_EVENT_TESTREACTOR_H
#define QDXC_TESTS_EVENT_TESTREACTOR_H

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "event/EventHandler.h"
#include "event/SelectReactor.h"
#include "support/BoundedWait.h"

class CTestReactor : public CSelectReactor {
 public:
  explicit CTestReactor(CClockSource* clock = nullptr, bool holdStart = false)
      : CSelectReactor(clock), m_holdStart(holdStart) {}

  bool InitInstance() override {
    if (m_holdStart) {
      WaitUntil([this] { return m_startReleased.load(); });
    }
    return true;
  }
  void ReleaseStart() { m_startReleased.store(true); }

  // Waits at most 10 s for the thread to end. A thread still running then
  // cannot be left to an object that goes: the test program ends with a
  // message at once, instead of hanging until the runner's time-out.
  bool Join() {
    pthread_t thread = 0;
    const bool started = WaitUntil([this, &thread] {
      thread = GetRunningThreadId();
      return thread != 0;
    });
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 10;
    if (!started || pthread_timedjoin_np(thread, nullptr, &deadline) != 0) {
      fprintf(stderr, "the reactor thread did not end within 10 s\n");
      fflush(stderr);
      abort();
    }
    return true;
  }

  void DispatchIOs() override {
    m_passes.fetch_add(1);
    CSelectReactor::DispatchIOs();
  }
  int HandleEvent(int eventId, unsigned int param, void* pointer) override {
    m_ownEvents.fetch_add(1);
    return CSelectReactor::HandleEvent(eventId, param, pointer);
  }

  // One pass of the loop on the calling thread.
  void Pass() { RunPass(); }
  std::size_t IOListSize() const { return m_ioList.size(); }
  using CSelectReactor::SetWaitMs;

  std::atomic<int> m_passes{0};
  std::atomic<int> m_ownEvents{0};

 private:
  bool m_holdStart;
  std::atomic<bool> m_startReleased{false};
};

// Installs a SIGUSR1 handler that does nothing (without SA_RESTART, so the
// signal interrupts blocking waits) for the life of the object.
class CScopedWakeSignal {
 public:
  CScopedWakeSignal() {
    struct sigaction action = {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    m_installed = sigaction(SIGUSR1, &action, &m_previous) == 0;
  }
  ~CScopedWakeSignal() {
    if (m_installed) {
      sigaction(SIGUSR1, &m_previous, nullptr);
    }
  }
  bool Installed() const { return m_installed; }

 private:
  struct sigaction m_previous = {};
  bool m_installed = false;
};

#endif
