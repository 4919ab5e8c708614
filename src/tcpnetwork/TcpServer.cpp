#include "tcpnetwork/TcpServer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "network/ServiceName.h"
#include "network/SocketUtil.h"
#include "tcpnetwork/TcpChannel.h"
#include "utility/Stop.h"

namespace {

constexpr int kListenBacklog = 5;

}  // namespace

CTcpServer::CTcpServer(CServiceName* location) : CServerBase(location) {
  m_descriptor = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (m_descriptor < 0) {
    QDXC_RUNTIME_ERROR("Can not create socket for tcp CServer");
  }
  m_descriptor = MoveAboveStandardDescriptors(m_descriptor);
  int on = 1;
  setsockopt(m_descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(location->GetPort()));
  if (bind(m_descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    QDXC_RUNTIME_ERROR("Can not bind port for tcp CServer");
  }
  if (!SetNonBlocking(m_descriptor)) {
    QDXC_RUNTIME_ERROR("Can not set FIONBIO for socket");
  }
  if (listen(m_descriptor, kListenBacklog) != 0) {
    QDXC_RUNTIME_ERROR("Server can not listen");
  }
}

CTcpServer::~CTcpServer() { close(m_descriptor); }

CChannel* CTcpServer::Accept(int) {
  int descriptor = accept(m_descriptor, nullptr, nullptr);
  if (descriptor < 0) {
    return nullptr;
  }
  descriptor = MoveAboveStandardDescriptors(descriptor);
  SetNoDelay(descriptor);
  return CreateChannel(descriptor);
}

int CTcpServer::GetId() { return m_descriptor; }

CChannel* CTcpServer::CreateChannel(int descriptor) { return new CTcpChannel(descriptor); }
