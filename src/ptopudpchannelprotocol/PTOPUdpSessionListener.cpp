#include "ptopudpchannelprotocol/PTOPUdpSessionListener.h"

#include "network/Channel.h"
#include "network/ServerBase.h"
#include "network/ServiceName.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionFactory.h"

CPTOPUdpSessionListener::CPTOPUdpSessionListener(CReactor* reactor, CPTOPUdpSessionFactory* factory,
                                                 CServerBase* server, CServiceName* location)
    : CListenCtrl(reactor, server), m_factory(factory), m_location(location) {}

// The server goes first: it refers to the location.
CPTOPUdpSessionListener::~CPTOPUdpSessionListener() {
  delete m_pServer;
  m_pServer = nullptr;
}

int CPTOPUdpSessionListener::OnConnected(CChannel* channel) {
  if (m_factory->WantsSession() && m_factory->IsListenerEnabled() &&
      m_factory->SendEvent(PTOPUDP_EVENT_CHANNEL_READY, 1, channel) != 0) {
    return 0;
  }
  Refuse(channel);
  return -1;
}

void CPTOPUdpSessionListener::Refuse(CChannel* channel) {
  if (channel->GetChannelType() == CT_PTOPUDP) {
    // The sender's datagram would otherwise stay at the head of the shared
    // socket and be offered again in every pass.
    char dropped[1];
    channel->Read(sizeof dropped, dropped);
  }
  channel->Disconnect();
  delete channel;
}
