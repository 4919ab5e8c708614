// Puts the SOCKS transport into the network factory chain: clients for
// every scheme whose first five characters are "socks"; a server for such a
// scheme cannot be made.
#ifndef QDXC_SOCKSNETWORK_SOCKSNETWORKFACTORY_H
#define QDXC_SOCKSNETWORK_SOCKSNETWORKFACTORY_H

#include "network/NetworkFactory.h"

extern const char SOCKS_NETWORK_NAME[];

class CSocksNetworkFactory : public CNetworkFactory {
 public:
  CSocksNetworkFactory();
  ~CSocksNetworkFactory() override;

  CServerBase* CreateServer(CServiceName* location) override;
  CClientBase* CreateClient(CServiceName* location) override;
  using CNetworkFactory::CreateClient;

  static CSocksNetworkFactory m_instance;
};

#endif
