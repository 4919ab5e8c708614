#include "event/SelectReactor.h"

#include "event/EventHandler.h"

CSelectReactor::CSelectReactor(CClockSource* clock) : CReactor(clock) {}

CSelectReactor::~CSelectReactor() = default;

void CSelectReactor::DispatchIOs() {
  HandleOtherTask();
  // Armed before the handlers are asked for their ids (the publish pass of
  // the message sessions) and before the queue is looked at: work handed
  // over from now on wakes the wait below.
  CWakeUp& wakeUp = GetWakeUp();
  wakeUp.Arm();
  PrepareIds(m_pollSet);
  m_pollSet.AddRead(wakeUp.GetFd());
  bool handedOver = HasQueuedEvents() || wakeUp.Taken();
  // After a busy pass more work tends to follow at once: catch it without
  // the cost of sleeping and being woken.
  if (!handedOver && m_busy && wakeUp.Usable()) {
    handedOver = wakeUp.Spin(kSpinBeforeWaitUs);
    // Work handed over while spinning goes out at once: the next pass
    // publishes it without first asking the system for readiness (a system
    // call that costs about as much as a small send). The descriptors are
    // still polled at least every few passes, so that input and pending
    // output wait no longer than that under a steady stream of hand-overs.
    if (handedOver && m_passesWithoutPoll < kMaxPassesWithoutPoll) {
      ++m_passesWithoutPoll;
      wakeUp.Disarm(false);
      return;
    }
  }
  m_passesWithoutPoll = 0;
  if (!handedOver) {
    handedOver = !wakeUp.Sleep();
  }
  int ready = m_pollSet.Wait(handedOver ? 0 : m_waitMs);
  const bool woken = ready > 0 && m_pollSet.IsReadable(wakeUp.GetFd());
  wakeUp.Disarm(woken);
  if (woken) {
    --ready;  // the wake-up is no handler's readiness
  }
  m_busy = handedOver || woken || ready > 0;
  RefreshClock();
  // Nothing is served after a time-out or an interrupted wait.
  if (ready > 0) {
    DispatchIO(m_pollSet);
  }
}

void CSelectReactor::PrepareIds(CPollSet& pollSet) {
  pollSet.Clear();
  PurgeIOList();
  for (CEventHandler* handler : m_ioList) {
    if (handler == nullptr) {
      continue;
    }
    int readId = 0;
    int writeId = 0;
    handler->GetIds(&readId, &writeId);
    pollSet.AddRead(readId);
    pollSet.AddWrite(writeId);
  }
}

void CSelectReactor::DispatchIO(CPollSet& pollSet) {
  // Entries appended by a handler during this loop are reached too; removed
  // ones stay in the list as null until the next pass.
  for (CIOList::iterator it = m_ioList.begin(); it != m_ioList.end(); ++it) {
    CEventHandler* handler = *it;
    if (handler == nullptr) {
      continue;
    }
    int readId = 0;
    int writeId = 0;
    handler->GetIds(&readId, &writeId);
    // Asking for ids may have removed the handler.
    if (*it != nullptr && (readId < 0 || pollSet.IsReadable(readId))) {
      handler->HandleInput();
    }
    if (*it != nullptr && (writeId < 0 || pollSet.IsWritable(writeId))) {
      handler->HandleOutput();
    }
  }
}
