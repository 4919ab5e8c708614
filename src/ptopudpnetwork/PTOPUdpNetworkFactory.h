// Puts the peer-to-peer UDP transport into the network factory chain:
// clients and servers for the scheme "udpp" exactly.
#ifndef QDXC_PTOPUDPNETWORK_PTOPUDPNETWORKFACTORY_H
#define QDXC_PTOPUDPNETWORK_PTOPUDPNETWORKFACTORY_H

#include "network/NetworkFactory.h"

extern const char PTOPUDP_NETWORK_NAME[];

class CPTOPUdpNetworkFactory : public CNetworkFactory {
 public:
  CPTOPUdpNetworkFactory();
  ~CPTOPUdpNetworkFactory() override;

  CServerBase* CreateServer(CServiceName* location) override;
  CClientBase* CreateClient(CServiceName* location) override;
  using CNetworkFactory::CreateClient;

  static CPTOPUdpNetworkFactory m_instance;
};

#endif
