// The connecting side of the peer-to-peer UDP transport: a UDP socket aimed
// at the location's IPv4 host and port. Nothing is sent and the socket is
// neither bound nor connected; the system picks the local port at the
// first send.
#ifndef QDXC_PTOPUDPNETWORK_PTOPUDPCLIENT_H
#define QDXC_PTOPUDPNETWORK_PTOPUDPCLIENT_H

#include <netinet/in.h>

#include "network/ClientBase.h"

class CPTOPUdpClient : public CClientBase {
 public:
  CPTOPUdpClient();
  ~CPTOPUdpClient() override;

  // A channel to the location, or null (and no socket left open) when the
  // location names no usable IPv4 peer: a port outside 1..65535 (as a "udpp"
  // location made from an IPv6 front has), or a host that is neither a
  // resolvable name nor a dotted address.
  CChannel* Connect(CServiceName* location) override;
  using CClientBase::Connect;

  // A new client channel on this client's socket.
  virtual CChannel* CreateChannel(const sockaddr_in& peer);

 private:
  int m_descriptor;
};

// The IPv4 address of a host text: a name when it begins with a letter,
// otherwise a dotted address; false when neither gives one.
bool ResolvePTOPUdpHost(const char* host, in_addr* address);

#endif
