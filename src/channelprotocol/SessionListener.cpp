/*
 * Forwards each channel its server accepts to the session factory as an ACCEPTED event, and owns
 * the server and its location.
 */
#include "channelprotocol/SessionListener.h"

#include "channelprotocol/SessionFactoryEvents.h"
#include "network/ServerBase.h"
#include "network/ServiceName.h"

CSessionListener::CSessionListener(CReactor* reactor, CEventHandler* factory, CServerBase* server,
                                   unsigned int mark, CServiceName* location)
    : CListenCtrl(reactor, server), m_factory(factory), m_mark(mark), m_location(location) {}

CSessionListener::~CSessionListener() {
  // The server refers to its location: it goes first.
  delete m_pServer;
  m_pServer = nullptr;
  delete m_location;
}

int CSessionListener::OnConnected(CChannel* channel) {
  // The mark lets the factory tell which listener a channel came from.
  m_factory->SendEvent(SESSION_FACTORY_EVENT_ACCEPTED, m_mark, channel);
  return 0;
}
