/*
 * Adds "udpp" to the network factory chain. The static instance registers itself during static
 * initialisation, and other schemes fall through to the base chain.
 */
#include "ptopudpnetwork/PTOPUdpNetworkFactory.h"

#include <cstring>

#include "network/ServiceName.h"
#include "ptopudpnetwork/PTOPUdpClient.h"
#include "ptopudpnetwork/PTOPUdpServer.h"

const char PTOPUDP_NETWORK_NAME[] = "udpp";

CPTOPUdpNetworkFactory CPTOPUdpNetworkFactory::m_instance;

CPTOPUdpNetworkFactory::CPTOPUdpNetworkFactory() { RegisterFactory(); }

CPTOPUdpNetworkFactory::~CPTOPUdpNetworkFactory() = default;

CServerBase* CPTOPUdpNetworkFactory::CreateServer(CServiceName* location) {
  // Exact, case-sensitive match: "UDPP" goes down the chain.
  if (strcmp(location->GetScheme(), PTOPUDP_NETWORK_NAME) == 0) {
    return new CPTOPUdpServer(location);
  }
  return CNetworkFactory::CreateServer(location);
}

CClientBase* CPTOPUdpNetworkFactory::CreateClient(CServiceName* location) {
  if (strcmp(location->GetScheme(), PTOPUDP_NETWORK_NAME) == 0) {
    return new CPTOPUdpClient();
  }
  return CNetworkFactory::CreateClient(location);
}
