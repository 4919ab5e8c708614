/*
 * Sets up a non-blocking IPv4 listening socket in the constructor, stopping with a runtime error
 * at any step that fails. Each Accept call takes at most one pending peer. Every accepted socket
 * gets TCP_NODELAY and is wrapped by CreateChannel, which a subclass may override.
 */
#include "tcpnetwork/TcpServer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "network/ServiceName.h"
#include "network/SocketUtil.h"
#include "tcpnetwork/TcpChannel.h"
#include "utility/Stop.h"

namespace {

// The backlog hint for connections waiting to be accepted.
constexpr int kListenBacklog = 5;

}  // namespace

CTcpServer::CTcpServer(CServiceName* location) : CServerBase(location) {
  m_descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (m_descriptor < 0) {
    QDXC_RUNTIME_ERROR("Can not create socket for tcp CServer");
  }
  m_descriptor = MoveAboveStandardDescriptors(m_descriptor);
  if (!BindToAnyAddress(m_descriptor, location->GetPort())) {
    QDXC_RUNTIME_ERROR("Can not bind port for tcp CServer");
  }
  // Non-blocking, so Accept returns null at once when no peer is waiting instead of stalling the
  // caller.
  if (!SetNonBlocking(m_descriptor)) {
    QDXC_RUNTIME_ERROR("Can not set FIONBIO for socket");
  }
  if (listen(m_descriptor, kListenBacklog) != 0) {
    QDXC_RUNTIME_ERROR("Server can not listen");
  }
}

CTcpServer::~CTcpServer() { close(m_descriptor); }

CChannel* CTcpServer::Accept(int) {
  // The peer's address is not requested. The CTcpChannel constructor makes the accepted socket
  // non-blocking.
  int descriptor = accept4(m_descriptor, nullptr, nullptr, SOCK_CLOEXEC);
  if (descriptor < 0) {
    return nullptr;
  }
  descriptor = MoveAboveStandardDescriptors(descriptor);
  SetNoDelay(descriptor);
  return CreateChannel(descriptor);
}

int CTcpServer::GetId() { return m_descriptor; }

CChannel* CTcpServer::CreateChannel(int descriptor) { return new CTcpChannel(descriptor); }
