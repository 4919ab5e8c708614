/*
 * Registers the TCP factory when its static instance is constructed. It answers client and server
 * requests for TCP schemes and hands every other scheme to the base class chain.
 */
#include "tcpnetwork/TcpNetworkFactory.h"

#include <cstring>

#include "network/ServiceName.h"
#include "tcpnetwork/TcpClient.h"
#include "tcpnetwork/TcpServer.h"

const char TCP_NETWORK_NAME[] = "tcp";

CTcpNetworkFactory CTcpNetworkFactory::m_instance;

CTcpNetworkFactory::CTcpNetworkFactory() { RegisterFactory(); }

CTcpNetworkFactory::~CTcpNetworkFactory() = default;

CServerBase* CTcpNetworkFactory::CreateServer(CServiceName* location) {
  // Servers need the exact scheme, so "tcp6" gets no server here. Clients match on the prefix, so
  // "tcp6" does get a CTcpClient.
  if (strcmp(location->GetScheme(), TCP_NETWORK_NAME) == 0) {
    return new CTcpServer(location);
  }
  return CNetworkFactory::CreateServer(location);
}

CClientBase* CTcpNetworkFactory::CreateClient(CServiceName* location) {
  if (strncmp(location->GetScheme(), TCP_NETWORK_NAME, 3) == 0) {
    return new CTcpClient();
  }
  return CNetworkFactory::CreateClient(location);
}
