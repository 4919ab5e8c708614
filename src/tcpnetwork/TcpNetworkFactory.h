// Puts the TCP transport into the network factory chain: clients for every
// scheme whose first three characters are "tcp", servers for "tcp" exactly.
#ifndef QDXC_TCPNETWORK_TCPNETWORKFACTORY_H
#define QDXC_TCPNETWORK_TCPNETWORKFACTORY_H

#include "network/NetworkFactory.h"

extern const char TCP_NETWORK_NAME[];

class CTcpNetworkFactory : public CNetworkFactory {
 public:
  CTcpNetworkFactory();
  ~CTcpNetworkFactory() override;

  CServerBase* CreateServer(CServiceName* location) override;
  CClientBase* CreateClient(CServiceName* location) override;
  using CNetworkFactory::CreateClient;

  static CTcpNetworkFactory m_instance;
};

#endif
