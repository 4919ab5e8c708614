/*
 * Holds a dispatcher's pending events in two structures under one spin lock: a fixed ring of
 * copied posted events, and a linked list of synchronous events that live on their senders'
 * stacks. PeekEvent drains synchronous events before posted ones. ClearEvent marks events instead
 * of erasing them, so indices and links stay intact.
 */
#include "event/EventQueue.h"

// A capacity below 2 is raised to 2, which leaves room for one posted event.
CEventQueue::CEventQueue(int capacity)
    : m_ring(static_cast<size_t>(capacity > 1 ? capacity : 2)),
      m_capacity(capacity > 1 ? capacity : 2) {}

CEventQueue::~CEventQueue() = default;

bool CEventQueue::AddPostEvent(CEventHandler* handler, int eventId, unsigned int param,
                               void* pointer) {
  CLockGuard<CSpinLock> guard(m_lock);
  // One slot always stays empty so that a full ring differs from an empty one: with capacity 2048
  // the 2048th pending event is refused.
  if (Next(m_writeIndex) == m_readIndex) {
    return false;
  }
  CEvent& slot = m_ring[static_cast<size_t>(m_writeIndex)];
  slot.m_handler = handler;
  slot.m_eventId = eventId;
  slot.m_param = param;
  slot.m_pointer = pointer;
  slot.m_syncEvent = nullptr;
  slot.m_removed = false;
  m_writeIndex = Next(m_writeIndex);
  return true;
}

bool CEventQueue::AddSyncEvent(CSyncEvent* event) {
  CLockGuard<CSpinLock> guard(m_lock);
  // Appended at the tail, so synchronous events are delivered in sending order; this list is never
  // full.
  event->m_next = nullptr;
  if (m_syncTail == nullptr) {
    m_syncHead = event;
  } else {
    m_syncTail->m_next = event;
  }
  m_syncTail = event;
  return true;
}

bool CEventQueue::PeekEvent(CEvent& out) {
  CLockGuard<CSpinLock> guard(m_lock);
  if (m_syncHead != nullptr) {
    CSyncEvent* event = m_syncHead;
    m_syncHead = event->m_next;
    if (m_syncHead == nullptr) {
      m_syncTail = nullptr;
    }
    out.m_handler = event->m_handler;
    out.m_eventId = event->m_eventId;
    out.m_param = event->m_param;
    out.m_pointer = event->m_pointer;
    // Points back at the sender's record so that the result can be stored there. The record has
    // already left the list.
    out.m_syncEvent = event;
    out.m_removed = event->m_removed;
    return true;
  }
  if (m_readIndex == m_writeIndex) {
    return false;
  }
  // Copied out, because the slot can be reused by a later post once the read index has moved past
  // it.
  out = m_ring[static_cast<size_t>(m_readIndex)];
  m_readIndex = Next(m_readIndex);
  return true;
}

void CEventQueue::ClearEvent(CEventHandler* handler) {
  CLockGuard<CSpinLock> guard(m_lock);
  for (CSyncEvent* event = m_syncHead; event != nullptr; event = event->m_next) {
    if (event->m_handler == handler) {
      event->m_removed = true;
    }
  }
  for (int i = m_readIndex; i != m_writeIndex; i = Next(i)) {
    CEvent& slot = m_ring[static_cast<size_t>(i)];
    if (slot.m_handler == handler) {
      slot.m_removed = true;
    }
  }
}

bool CEventQueue::Empty() {
  // Taken under the lock: other threads add while the dispatcher asks.
  CLockGuard<CSpinLock> guard(m_lock);
  return m_syncHead == nullptr && m_readIndex == m_writeIndex;
}

void CEventQueue::RemoveAll() {
  CLockGuard<CSpinLock> guard(m_lock);
  m_syncHead = nullptr;
  m_syncTail = nullptr;
  m_readIndex = 0;
  m_writeIndex = 0;
}
