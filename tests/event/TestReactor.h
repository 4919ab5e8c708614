// A select reactor that lets tests run single passes on their own thread,
// count passes, hold the new thread before its loop, and lengthen the wait.
#ifndef QDXC_TESTS_EVENT_TESTREACTOR_H
#define QDXC_TESTS_EVENT_TESTREACTOR_H

#include <signal.h>

#include <atomic>
#include <string>

#include "event/EventHandler.h"
#include "event/SelectReactor.h"
#include "event/Semaphore.h"

class CTestReactor : public CSelectReactor {
 public:
  explicit CTestReactor(CClockSource* clock = nullptr, bool holdStart = false)
      : CSelectReactor(clock), m_holdStart(holdStart) {}

  bool InitInstance() override {
    if (m_holdStart) {
      while (!m_startGate.Lock()) {
      }
    }
    return true;
  }
  void ReleaseStart() { m_startGate.UnLock(); }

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
  CSemaphore m_startGate{0};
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
