// One front of the user API's session factory: its parsed location and the
// channel currently connected to it. The channel is set on the connect
// thread and forgotten on the factory's thread, so it is atomic.
#ifndef QDXC_CHANNELPROTOCOL_APISESSIONCONNECTER_H
#define QDXC_CHANNELPROTOCOL_APISESSIONCONNECTER_H

#include <atomic>

#include "network/ServiceName.h"

class CChannel;

class CAPISessionConnecter {
 public:
  // A location that CServiceName rejects stops the process; one whose
  // scheme is not connectable is named on standard error, once.
  explicit CAPISessionConnecter(const char* location);
  CAPISessionConnecter(const CAPISessionConnecter&) = delete;
  CAPISessionConnecter& operator=(const CAPISessionConnecter&) = delete;

  // On a socket connected to the front (or to its proxy), builds the channel
  // through the network factory chain (TLS handshake or SOCKS negotiation
  // included) and keeps it; null when the transport refused, in which case
  // it has closed the socket. A front that already has a channel keeps it.
  CChannel* ConnectChannel(int descriptor);
  // Forgets the channel when it is this one.
  void ResetChannel(CChannel* channel);

  bool IsConnected() const { return GetChannel() != nullptr; }
  // The location names a SOCKS proxy to go through.
  bool IsProxy() const { return m_location.GetProxyType()[0] != '\0'; }
  // The scheme is one of a stream transport (tcp, ssl, socks): other fronts
  // are never connected, since the factory chain would stop the process.
  bool IsConnectable() const;
  CServiceName* GetServiceName() { return &m_location; }
  CChannel* GetChannel() const { return m_channel.load(std::memory_order_acquire); }

 private:
  CServiceName m_location;
  std::atomic<CChannel*> m_channel;
};

#endif
