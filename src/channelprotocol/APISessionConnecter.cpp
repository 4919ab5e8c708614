#include "channelprotocol/APISessionConnecter.h"

#include <cstdio>
#include <cstring>

#include "network/NetworkFactory.h"

CAPISessionConnecter::CAPISessionConnecter(const char* location)
    : m_location(location), m_channel(nullptr) {
  // Said once, here: the connection attempts pass such a front over.
  if (!IsConnectable()) {
    fprintf(stderr,
            "%s: the scheme \"%s\" is not one this library knows (tcp, tcp6, ssl, ssl6, socks4, "
            "socks4a, socks5); this location is never connected\n",
            location, m_location.GetScheme());
  }
}

CChannel* CAPISessionConnecter::ConnectChannel(int descriptor) {
  CChannel* channel = GetChannel();
  if (channel != nullptr) {
    return channel;
  }
  channel = CNetworkFactory::GetInstance()->CreateChannel(&m_location, descriptor);
  m_channel.store(channel, std::memory_order_release);
  return channel;
}

void CAPISessionConnecter::ResetChannel(CChannel* channel) {
  if (channel == nullptr) {
    return;
  }
  m_channel.compare_exchange_strong(channel, nullptr, std::memory_order_acq_rel);
}

// The scheme tests of the factory chain: "tcp" and "ssl" by their first three
// characters, "socks" by its first five.
bool CAPISessionConnecter::IsConnectable() const {
  const char* scheme = m_location.GetScheme();
  return strncmp(scheme, "tcp", 3) == 0 || strncmp(scheme, "ssl", 3) == 0 ||
         strncmp(scheme, "socks", 5) == 0;
}
