#include "network/NetworkFactory.h"

#include "network/ClientBase.h"
#include "utility/Stop.h"

CNetworkFactory* CNetworkFactory::m_pInstance = nullptr;
CNetworkFactory g_NetworkFactory;

namespace {

// No factory of the chain knows the location's scheme.
[[noreturn]] void StopAtChainEnd() { QDXC_RUNTIME_ERROR("Unknown channel in CServiceName"); }

}  // namespace

CNetworkFactory::~CNetworkFactory() = default;

CNetworkFactory* CNetworkFactory::GetInstance() {
  if (m_pInstance == nullptr) {
    m_pInstance = &g_NetworkFactory;
  }
  return m_pInstance;
}

void CNetworkFactory::RegisterFactory() {
  m_pNext = GetInstance();
  m_pInstance = this;
}

CServerBase* CNetworkFactory::CreateServer(CServiceName* location) {
  if (m_pNext == nullptr) {
    StopAtChainEnd();
  }
  return m_pNext->CreateServer(location);
}

CClientBase* CNetworkFactory::CreateClient(CServiceName* location) {
  if (m_pNext == nullptr) {
    StopAtChainEnd();
  }
  return m_pNext->CreateClient(location);
}

// No transport answers this form: at the chain's end the request is refused
// rather than ending the process over a connect request.
CClientBase* CNetworkFactory::CreateClient(CServiceName* location, CServiceName* proxy) {
  if (m_pNext == nullptr) {
    return nullptr;
  }
  return m_pNext->CreateClient(location, proxy);
}

namespace {

// Runs one connect on a client made for it, then deletes the client; the
// channel outlives it.
template <class ConnectFn>
CChannel* ConnectOnce(CClientBase* client, ConnectFn connect) {
  if (client == nullptr) {
    return nullptr;
  }
  CChannel* channel = connect(client);
  delete client;
  return channel;
}

}  // namespace

CChannel* CNetworkFactory::CreateChannel(CServiceName* location) {
  return ConnectOnce(CreateClient(location),
                     [&](CClientBase* client) { return client->Connect(location); });
}

CChannel* CNetworkFactory::CreateChannel(CServiceName* location, int descriptor) {
  return ConnectOnce(CreateClient(location),
                     [&](CClientBase* client) { return client->Connect(location, descriptor); });
}

CChannel* CNetworkFactory::CreateChannel(CServiceName* location, CServiceName* proxy) {
  return ConnectOnce(CreateClient(location, proxy), [&](CClientBase* client) {
    CChannel* channel = client->Connect(location, proxy);
    return channel != nullptr ? channel : client->Connect(location);
  });
}
