/*
 * Runs a factory's fronts and listeners on one select reactor thread. Any thread hands over a
 * handler with Post, which records it under a spin lock for later deletion and posts an event. On
 * the reactor thread, HandleEvent files fronts and listeners in their lists and starts them. A
 * check event runs every front against a lost channel, starting at a random front.
 */
#include "ptopudpchannelprotocol/PTOPUdpConnecterManager.h"

#include <cstdlib>
#include <ctime>

#include "ptopudpchannelprotocol/PTOPUdpSessionConnecter.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionFactory.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionListener.h"

CPTOPUdpConnecterManager::CPTOPUdpConnecterManager(CPTOPUdpSessionFactory* factory,
                                                   CClockSource* clock)
    : CSelectReactor(clock), m_factory(factory) {}

CPTOPUdpConnecterManager::~CPTOPUdpConnecterManager() {
  for (CEventHandler* handler : m_owned) {
    delete handler;
  }
}

void CPTOPUdpConnecterManager::Post(int eventId, CEventHandler* handler) {
  {
    // The lock guards only m_owned, since Post may run on any thread; m_fronts and m_listeners are
    // touched only in HandleEvent.
    CLockGuard<CSpinLock> guard(m_ownedLock);
    m_owned.push_back(handler);
  }
  // The handler is recorded before the event goes out, so the destructor deletes it even if the
  // event is never handled.
  PostEvent(nullptr, eventId, 0, handler);
}

int CPTOPUdpConnecterManager::HandleEvent(int eventId, unsigned int value, void* pointer) {
  switch (eventId) {
    case PTOPUDP_EVENT_NEW_FRONT: {
      CPTOPUdpSessionConnecter* front = static_cast<CPTOPUdpSessionConnecter*>(pointer);
      m_fronts.push_back(front);
      // With no lost channel, a front that has no channel tries to connect at once.
      front->CheckChannel(nullptr, 0);
      break;
    }
    case PTOPUDP_EVENT_NEW_LISTENER: {
      CPTOPUdpSessionListener* listener = static_cast<CPTOPUdpSessionListener*>(pointer);
      RegisterIO(listener);
      m_listeners.push_back(listener);
      break;
    }
    case PTOPUDP_EVENT_CHECK_FRONTS:
      CheckFronts(static_cast<CChannel*>(pointer), value);
      break;
    default:
      break;
  }
  // Every event, including the three handled above, is then passed to the base dispatcher.
  return CSelectReactor::HandleEvent(eventId, value, pointer);
}

// Every front once, from a random one on, so that no front is always first.
void CPTOPUdpConnecterManager::CheckFronts(CChannel* lost, unsigned int lostIdentity) {
  const size_t count = m_fronts.size();
  if (count == 0) {
    return;
  }
  // The seed is the current second, so two checks within the same second start at the same front;
  // for example, with 3 fronts and rand() giving 7, start is 1 and the order is 1, 2, 0.
  srand(static_cast<unsigned int>(time(nullptr)));
  const size_t start = static_cast<size_t>(rand()) % count;
  for (size_t i = 0; i < count; ++i) {
    m_fronts[(start + i) % count]->CheckChannel(lost, lostIdentity);
  }
}
