#include "event/EventDispatcher.h"

#include <cerrno>

#include "event/ClockSource.h"
#include "event/EventHandler.h"
#include "event/TimerHeap.h"
#include "utility/Stop.h"

CEventDispatcher::CEventDispatcher(CClockSource* clock)
    : m_clock(clock != nullptr ? clock : CClockSource::System()),
      m_eventQueue(kQueueCapacity),
      m_timerQueue(nullptr) {
  RefreshClock();
  m_timerQueue = new CTimerHeap(GetMilliClock());
}

CEventDispatcher::~CEventDispatcher() { delete m_timerQueue; }

bool CEventDispatcher::Create() {
  m_running.store(true, std::memory_order_release);
  if (CThread::Create()) {
    return true;
  }
  EndLoop();
  return false;
}

void CEventDispatcher::Run() {
  m_running.store(true, std::memory_order_release);
  do {
    RunPass();
  } while (IsRunning());
}

void CEventDispatcher::ExitInstance() {
  // After a loop that ran, the flag is already clear.
  if (IsRunning()) {
    EndLoop();
    DispatchEvents();
  }
}

void CEventDispatcher::RunPass() {
  DispatchIOs();
  RefreshClock();
  CheckTimer();
  DispatchEvents();
  if (TakeStopRequest()) {
    // The posted stop may not have found room in the queue. Senders that
    // queued before the flag was cleared are still served.
    EndLoop();
    DispatchEvents();
  }
}

bool CEventDispatcher::TakeStopRequest() {
  return m_stopRequested.exchange(false, std::memory_order_acq_rel);
}

void CEventDispatcher::EndLoop() {
  // Under the mutex, so a sender either sees the loop running and queues
  // before this point, or sees it stopped and handles its event itself.
  CLockGuard<CMutex> guard(m_mutex);
  m_running.store(false, std::memory_order_release);
}

int CEventDispatcher::HandleEvent(int eventId, unsigned int /*param*/, void* /*pointer*/) {
  if (eventId == kStopEvent && IsCurrentThread()) {
    EndLoop();
  }
  return 0;
}

void CEventDispatcher::RegisterTimer(CEventHandler* handler, int timerId, int intervalMs) {
  m_timerQueue->RemoveTimer(handler, timerId);
  m_timerQueue->RegisterTimer(handler, timerId, intervalMs);
}

void CEventDispatcher::RemoveTimer(CEventHandler* handler, int timerId) {
  m_timerQueue->RemoveTimer(handler, timerId);
}

void CEventDispatcher::CheckTimer() { m_timerQueue->Expire(GetMilliClock()); }

bool CEventDispatcher::PostEvent(CEventHandler* handler, int eventId, unsigned int param,
                                 void* pointer) {
  if (!m_eventQueue.AddPostEvent(handler, eventId, param, pointer)) {
    return false;
  }
  WakeUp();
  return true;
}

int CEventDispatcher::SendEvent(CEventHandler* handler, int eventId, unsigned int param,
                                void* pointer) {
  CSyncEvent event(handler, eventId, param, pointer);
  {
    CLockGuard<CMutex> guard(m_mutex);
    if (IsCurrentThread() || !IsRunning()) {
      return CallHandler(handler, eventId, param, pointer);
    }
    m_eventQueue.AddSyncEvent(&event);
  }
  WakeUp();
  // The dispatcher stores the result before it posts; a signal only
  // interrupts the wait.
  while (!event.m_semaphore.Lock()) {
    if (errno != EINTR) {
      QDXC_DESIGN_ERROR("sem_wait");
    }
  }
  return event.m_result;
}

void CEventDispatcher::DispatchEvents() {
  CEvent event;
  while (m_eventQueue.PeekEvent(event)) {
    Deliver(event);
  }
}

void CEventDispatcher::Deliver(const CEvent& event) {
  int result = 0;
  if (!event.m_removed) {
    result = CallHandler(event.m_handler, event.m_eventId, event.m_param, event.m_pointer);
  }
  if (event.m_syncEvent != nullptr) {
    // The sender may return and free the record as soon as it is woken.
    event.m_syncEvent->m_result = result;
    event.m_syncEvent->m_semaphore.UnLock();
  }
}

int CEventDispatcher::CallHandler(CEventHandler* handler, int eventId, unsigned int param,
                                  void* pointer) {
  if (handler == nullptr) {
    return HandleEvent(eventId, param, pointer);
  }
  return handler->HandleEvent(eventId, param, pointer);
}

void CEventDispatcher::ClearEvent(CEventHandler* handler) { m_eventQueue.ClearEvent(handler); }

void CEventDispatcher::Stop(unsigned int exitCode) {
  m_exitCode.store(exitCode, std::memory_order_relaxed);
  if (exitCode == 255) {
    // Only a queue without room keeps the request as the flag the loop checks
    // after every pass. Raising the flag as well as queueing the event would
    // let one request end two runs: the flag this run, the event the next.
    if (!PostEvent(nullptr, kStopEvent, 0, nullptr)) {
      m_stopRequested.store(true, std::memory_order_release);
      WakeUp();
    }
  } else {
    SendEvent(nullptr, kStopEvent, 0, nullptr);
  }
}

void CEventDispatcher::RefreshClock() {
  struct timeval now;
  m_clock->Now(&now);
  unsigned int seconds = static_cast<unsigned int>(now.tv_sec);
  unsigned int milliSecond = static_cast<unsigned int>(now.tv_usec / 1000);
  m_milliSecond.store(milliSecond, std::memory_order_relaxed);
  m_seconds.store(seconds, std::memory_order_relaxed);
  m_milliClock.store(seconds * 1000u + milliSecond, std::memory_order_relaxed);
}
