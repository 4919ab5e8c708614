// The listening side of the peer-to-peer UDP transport: one bound socket
// that all its channels share, one channel per sender, and a registry of the
// senders that have one.
#ifndef QDXC_PTOPUDPNETWORK_PTOPUDPSERVER_H
#define QDXC_PTOPUDPNETWORK_PTOPUDPSERVER_H

#include <netinet/in.h>

#include <memory>

#include "network/ServerBase.h"

class CPTOPUdpSenderRegistry;

class CPTOPUdpServer : public CServerBase {
 public:
  // Binds any local IPv4 address at the location's port; failures stop the
  // process.
  explicit CPTOPUdpServer(CServiceName* location);
  ~CPTOPUdpServer() override;

  // A channel for the sender of the next waiting datagram when that sender
  // has none yet; else null. The datagram stays queued for the channel.
  CChannel* Accept(int wait) override;
  // The shared socket.
  int GetId() override;

  bool registerClient(const sockaddr_in& sender);
  void removeClient(const sockaddr_in& sender);
  // A new channel owned by this server.
  CChannel* CreateChannel(int descriptor, const sockaddr_in& peer);

  // The socket and the sender registry, shared with the channels.
  const std::shared_ptr<CPTOPUdpSenderRegistry>& GetRegistry() const { return m_registry; }

 private:
  std::shared_ptr<CPTOPUdpSenderRegistry> m_registry;
};

#endif
