// The timers of a dispatcher: periodic, per handler and timer id, in
// milliseconds. Used only on the dispatcher's own thread.
#ifndef QDXC_EVENT_TIMERQUEUE_H
#define QDXC_EVENT_TIMERQUEUE_H

class CEventHandler;

class CTimerQueue {
 public:
  CTimerQueue() = default;
  virtual ~CTimerQueue();
  CTimerQueue(const CTimerQueue&) = delete;
  CTimerQueue& operator=(const CTimerQueue&) = delete;

  virtual void RegisterTimer(CEventHandler* handler, int timerId, int intervalMs) = 0;
  // Timer id 0 removes every timer of the handler.
  virtual void RemoveTimer(CEventHandler* handler, int timerId) = 0;
  // Fires every timer due at now (the dispatcher's millisecond clock).
  virtual void Expire(unsigned int now) = 0;
  // True when a timer was due at the last synchronisation.
  virtual bool CheckExpire(unsigned int now) = 0;
};

#endif
