// A thread that owns an event queue, a timer queue and a clock, and runs the
// event loop: wait for input and output (the reactor's step), refresh the
// clock, fire due timers, handle every queued event.
#ifndef QDXC_EVENT_EVENTDISPATCHER_H
#define QDXC_EVENT_EVENTDISPATCHER_H

#include <atomic>

#include "event/EventQueue.h"
#include "event/Mutex.h"
#include "event/Thread.h"
#include "event/WakeUp.h"

class CEventHandler;
class CTimerQueue;
class CClockSource;

class CEventDispatcher : public CThread {
 public:
  // The id of the dispatcher's own stop event.
  static const int kStopEvent = 1;
  // Ring slots; at most kQueueCapacity - 1 posted events wait.
  static const int kQueueCapacity = 2048;

  // clock: where the time of day is read; null for the process's wall clock.
  explicit CEventDispatcher(CClockSource* clock = nullptr);
  ~CEventDispatcher() override;

  // Marks the loop running before the thread starts, so a stop sent right
  // after Create() is queued for the loop rather than handled at once.
  bool Create() override;
  void Run() override;
  // A thread that ends without running the loop (InitInstance refused)
  // clears the running state Create set and handles what was queued for
  // the loop meanwhile, so no sender waits for ever. Subclasses that
  // override it call it.
  void ExitInstance() override;

  // The dispatcher's own events (those with a null handler). Event 1, on the
  // dispatcher's thread, ends the loop after the current pass.
  virtual int HandleEvent(int eventId, unsigned int param, void* pointer);
  // The input and output step of one pass; waits at most about 1 ms.
  virtual void DispatchIOs() = 0;

  void RegisterTimer(CEventHandler* handler, int timerId, int intervalMs);
  void RemoveTimer(CEventHandler* handler, int timerId);
  void CheckTimer();

  // Cuts the loop's wait short when it is waiting or about to; cheap while
  // the loop is busy. False when the dispatcher has no wake-up descriptor.
  bool WakeUp() { return m_wakeUp.Wake(); }

  // False, and nothing queued, when 2047 events are pending. A null handler
  // addresses the dispatcher itself. Wakes the loop.
  bool PostEvent(CEventHandler* handler, int eventId, unsigned int param, void* pointer);
  // Returns the handler's result; 0 when the handler went away first.
  int SendEvent(CEventHandler* handler, int eventId, unsigned int param, void* pointer);
  void DispatchEvents();
  // Marks the handler's queued events removed.
  void ClearEvent(CEventHandler* handler);

  // 255 posts the stop and returns; any other code sends it and, from
  // another thread, returns once the loop has taken it. A posted stop is
  // never lost, not even on a full queue.
  void Stop(unsigned int exitCode);
  unsigned int GetExitCode() const { return m_exitCode.load(std::memory_order_relaxed); }
  bool IsRunning() const { return m_running.load(std::memory_order_acquire); }

  // The clock, refreshed once or twice per pass: whole seconds of the time
  // of day (cut to 32 bits), the millisecond within that second, and a
  // millisecond clock that wraps at 2^32.
  unsigned int GetSeconds() const { return m_seconds.load(std::memory_order_relaxed); }
  unsigned int GetMilliSecond() const { return m_milliSecond.load(std::memory_order_relaxed); }
  unsigned int GetMilliClock() const { return m_milliClock.load(std::memory_order_relaxed); }

 protected:
  // One pass of the loop: input and output, clock, timers, events, and the
  // stop flag.
  void RunPass();
  // Reads the wall clock into the three clock values.
  void RefreshClock();
  bool HasQueuedEvents() { return !m_eventQueue.Empty(); }
  CWakeUp& GetWakeUp() { return m_wakeUp; }
  CTimerQueue* GetTimerQueue() const { return m_timerQueue; }

 private:
  void Deliver(const CEvent& event);
  int CallHandler(CEventHandler* handler, int eventId, unsigned int param, void* pointer);
  void EndLoop();
  bool TakeStopRequest();

  std::atomic<bool> m_running{false};
  // Set by a posted stop that found no room for its event; checked after
  // every pass.
  std::atomic<bool> m_stopRequested{false};
  CClockSource* m_clock;
  std::atomic<unsigned int> m_milliSecond{0};
  std::atomic<unsigned int> m_seconds{0};
  std::atomic<unsigned int> m_milliClock{0};
  CEventQueue m_eventQueue;
  CTimerQueue* m_timerQueue;
  std::atomic<unsigned int> m_exitCode{0};
  CMutex m_mutex;
  CWakeUp m_wakeUp;
};

#endif
