// Listens for TCP connections on any local IPv4 address at the location's
// port and hands out a channel for each accepted peer.
#ifndef QDXC_TCPNETWORK_TCPSERVER_H
#define QDXC_TCPNETWORK_TCPSERVER_H

#include "network/ServerBase.h"

class CTcpServer : public CServerBase {
 public:
  explicit CTcpServer(CServiceName* location);
  ~CTcpServer() override;

  // A channel for the next pending connection (with TCP_NODELAY), or null.
  CChannel* Accept(int wait) override;
  // The listening socket.
  int GetId() override;

  virtual CChannel* CreateChannel(int descriptor);

 private:
  int m_descriptor;
};

#endif
