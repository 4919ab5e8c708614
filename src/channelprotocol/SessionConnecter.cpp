/*
 * Connects one configured front when asked and remembers the channel that the factory last
 * recorded for it.
 */
#include "channelprotocol/SessionConnecter.h"

#include "network/NetworkFactory.h"
#include "utility/EventMonitor.h"

CSessionConnecter::CSessionConnecter(const char* location, unsigned int mark)
    : m_location(location), m_channel(nullptr), m_mark(mark) {}

CChannel* CSessionConnecter::Connect() {
  // Success or failure is only reported here; the caller decides whether to record the channel.
  CChannel* channel = CNetworkFactory::GetInstance()->CreateChannel(&m_location);
  if (channel != nullptr) {
    stdEventMonitor.report(5, "Connect", "Connect to %s:%d", m_location.GetHost(),
                           m_location.GetPort());
  } else {
    stdEventMonitor.report(5, "Connect", "Connect to %s:%d Error", m_location.GetHost(),
                           m_location.GetPort());
  }
  return channel;
}

void CSessionConnecter::CheckChannel(CChannel* channel) {
  // A channel that belongs to another front leaves the record unchanged.
  if (m_channel == channel) {
    m_channel = nullptr;
  }
}
