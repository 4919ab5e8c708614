/*
 * Forwards a handler's events and timers to the reactor given at construction, passing itself as
 * the target. The destructor detaches the handler from its timers, the reactor's IO list and the
 * queued events.
 */
#include "event/EventHandler.h"

#include "event/Reactor.h"

CEventHandler::CEventHandler(CReactor* reactor) : m_reactor(reactor) {}

CEventHandler::~CEventHandler() {
  // A handler built without a reactor has nothing to detach.
  if (m_reactor == nullptr) {
    return;
  }
  KillTimer(0);
  m_reactor->RemoveIO(this);
  m_reactor->ClearEvent(this);
}

int CEventHandler::SendEvent(int eventId, unsigned int param, void* pointer) {
  return m_reactor->SendEvent(this, eventId, param, pointer);
}

bool CEventHandler::PostEvent(int eventId, unsigned int param, void* pointer) {
  return m_reactor->PostEvent(this, eventId, param, pointer);
}

void CEventHandler::SetTimer(int timerId, int intervalMs) {
  m_reactor->RegisterTimer(this, timerId, intervalMs);
}

void CEventHandler::KillTimer(int timerId) { m_reactor->RemoveTimer(this, timerId); }
