// The queue of a dispatcher: a fixed ring of posted events and a list of
// synchronous events whose senders wait, both under one spin lock.
#ifndef QDXC_EVENT_EVENTQUEUE_H
#define QDXC_EVENT_EVENTQUEUE_H

#include <vector>

#include "event/Mutex.h"
#include "event/Semaphore.h"

class CEventHandler;
struct CSyncEvent;

// One queued event. A null handler addresses the dispatcher itself.
struct CEvent {
  CEventHandler* m_handler = nullptr;
  int m_eventId = 0;
  unsigned int m_param = 0;
  void* m_pointer = nullptr;
  CSyncEvent* m_syncEvent = nullptr;  // null for a posted event
  bool m_removed = false;             // its handler went away: deliver nothing
};

// A synchronous event. It lives on the sender's stack while the sender waits
// on its semaphore; the dispatcher stores the result and then wakes it.
struct CSyncEvent {
  CSyncEvent(CEventHandler* handler, int eventId, unsigned int param, void* pointer)
      : m_handler(handler), m_eventId(eventId), m_param(param), m_pointer(pointer) {}
  CSyncEvent(const CSyncEvent&) = delete;
  CSyncEvent& operator=(const CSyncEvent&) = delete;

  CEventHandler* m_handler;
  int m_eventId;
  unsigned int m_param;
  void* m_pointer;
  CSemaphore m_semaphore{0};
  int m_result = 0;
  CSyncEvent* m_next = nullptr;
  bool m_removed = false;
};

class CEventQueue {
 public:
  // Holds at most capacity - 1 posted events.
  explicit CEventQueue(int capacity);
  virtual ~CEventQueue();
  CEventQueue(const CEventQueue&) = delete;
  CEventQueue& operator=(const CEventQueue&) = delete;

  // False, and nothing queued, when the ring is full.
  bool AddPostEvent(CEventHandler* handler, int eventId, unsigned int param, void* pointer);
  bool AddSyncEvent(CSyncEvent* event);
  // Takes the next event, synchronous ones first; false when none is queued.
  bool PeekEvent(CEvent& out);
  // Marks every queued event of the handler, posted and synchronous, removed.
  void ClearEvent(CEventHandler* handler);
  bool Empty();
  // Forgets every queued event without waking any sender.
  void RemoveAll();

 private:
  int Next(int index) const { return index + 1 == m_capacity ? 0 : index + 1; }

  std::vector<CEvent> m_ring;
  int m_capacity;
  int m_readIndex = 0;
  int m_writeIndex = 0;
  CSyncEvent* m_syncHead = nullptr;
  CSyncEvent* m_syncTail = nullptr;
  CSpinLock m_lock;
};

#endif
