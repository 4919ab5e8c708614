/*
 * Keeps the reactor's handler list. Removal blanks entries so that a walk in progress stays valid,
 * and PurgeIOList erases them later.
 */
#include "event/Reactor.h"

#include "event/TimerQueue.h"

CReactor::CReactor(CClockSource* clock) : CEventDispatcher(clock) {}

CReactor::~CReactor() = default;

void CReactor::RegisterIO(CEventHandler* handler) { m_ioList.push_back(handler); }

void CReactor::RemoveIO(CEventHandler* handler) {
  for (CEventHandler*& entry : m_ioList) {
    if (entry == handler) {
      entry = nullptr;
      m_purge = true;
    }
  }
}

void CReactor::PurgeIOList() {
  if (m_purge) {
    m_ioList.remove(nullptr);
    m_purge = false;
  }
}

bool CReactor::HandleOtherTask() {
  // Timers are checked only when no event is queued.
  return HasQueuedEvents() || GetTimerQueue()->CheckExpire(GetMilliClock());
}
