/*
 * Schemes beginning with socks get a new CSocksClient, while asking for a server on one raises
 * QDXC_RUNTIME_ERROR. Every other scheme goes to the base factory. The static instance's
 * constructor calls RegisterFactory.
 */
#include "socksnetwork/SocksNetworkFactory.h"

#include <cstring>

#include "network/ServiceName.h"
#include "socksnetwork/SocksClient.h"
#include "utility/Stop.h"

const char SOCKS_NETWORK_NAME[] = "socks";

CSocksNetworkFactory CSocksNetworkFactory::m_instance;

namespace {

bool IsSocksScheme(CServiceName* location) {
  // Only five characters are compared, so socks4 or socks5h match as well.
  return strncmp(location->GetScheme(), SOCKS_NETWORK_NAME, 5) == 0;
}

}  // namespace

CSocksNetworkFactory::CSocksNetworkFactory() { RegisterFactory(); }

CSocksNetworkFactory::~CSocksNetworkFactory() = default;

CServerBase* CSocksNetworkFactory::CreateServer(CServiceName* location) {
  if (IsSocksScheme(location)) {
    QDXC_RUNTIME_ERROR("Can not create socks server!");
  }
  return CNetworkFactory::CreateServer(location);
}

CClientBase* CSocksNetworkFactory::CreateClient(CServiceName* location) {
  if (IsSocksScheme(location)) {
    return new CSocksClient();
  }
  return CNetworkFactory::CreateClient(location);
}
