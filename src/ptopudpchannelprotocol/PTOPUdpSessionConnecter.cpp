/*
 * A front tries to make a channel for its location and hand it to the factory, driven by a retry
 * timer. CheckChannel is the manager's entry point. OnTimer makes each attempt and keeps the
 * channel and identity of whatever took it, and CheckChannel later compares these with a lost
 * channel.
 */
#include "ptopudpchannelprotocol/PTOPUdpSessionConnecter.h"

#include "network/Channel.h"
#include "network/NetworkFactory.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionFactory.h"

CPTOPUdpSessionConnecter::CPTOPUdpSessionConnecter(CReactor* reactor,
                                                   CPTOPUdpSessionFactory* factory,
                                                   const char* location)
    : CEventHandler(reactor),
      m_factory(factory),
      m_location(location),
      m_channel(nullptr),
      m_identity(0) {}

CPTOPUdpSessionConnecter::~CPTOPUdpSessionConnecter() = default;

void CPTOPUdpSessionConnecter::CheckChannel(CChannel* lost, unsigned int lostIdentity) {
  SetTimer(kRetryTimer, kRetryIntervalMs);
  if (m_channel == nullptr) {
    // A front without a channel tries now instead of waiting a second.
    OnTimer(kRetryTimer);
  } else if (m_channel == lost && m_identity == lostIdentity) {
    // The channel is forgotten only when both pointer and identity match, so a new channel at a
    // reused address is not taken for the lost one.
    m_channel = nullptr;
    m_identity = 0;
  }
}

void CPTOPUdpSessionConnecter::OnTimer(int /*timerId*/) {
  if (!m_factory->WantsSession() || !m_factory->IsConnecterEnabled()) {
    KillTimer(kRetryTimer);
    return;
  }
  CChannel* channel = CNetworkFactory::GetInstance()->CreateChannel(&m_location);
  if (channel == nullptr) {
    return;  // next try when the timer fires
  }
  const unsigned int identity =
      static_cast<unsigned int>(m_factory->SendEvent(PTOPUDP_EVENT_CHANNEL_READY, 0, channel));
  if (identity == 0) {
    // No session took the channel: it is still ours to close.
    channel->Disconnect();
    delete channel;
    return;
  }
  m_channel = channel;
  m_identity = identity;
  // The timer stops only once a channel has been handed over; failed attempts leave it armed.
  KillTimer(kRetryTimer);
}
