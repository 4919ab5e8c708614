/*
 * Binds one datagram socket and hands it to a sender registry shared with every channel, so the
 * socket outlives the server while channels remain. Accept peeks at the next datagram's sender and
 * registers it. Only a sender new to the registry gets a channel, which reads that datagram later.
 */
#include "ptopudpnetwork/PTOPUdpServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include "network/ServiceName.h"
#include "network/SocketUtil.h"
#include "ptopudpnetwork/PTOPUdpChannel.h"
#include "ptopudpnetwork/PTOPUdpSenderRegistry.h"
#include "ptopudpnetwork/PTOPUdpSocket.h"
#include "utility/Stop.h"

namespace {

// How much of a waiting datagram Accept looks at to learn its sender.
const int kAcceptPeekSize = 50;

}  // namespace

CPTOPUdpServer::CPTOPUdpServer(CServiceName* location) : CServerBase(location) {
  int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) {
    QDXC_RUNTIME_ERROR("Can not create socket for peer-to-peer udp CServer");
  }
  // The moved descriptor replaces the original from here on.
  descriptor = MoveAboveStandardDescriptors(descriptor);
  if (!BindToAnyAddress(descriptor, location->GetPort())) {
    QDXC_RUNTIME_ERROR("Can not bind port for peer-to-peer udp CServer");
  }
  if (!SetNonBlocking(descriptor)) {
    // Closed before the error, as the registry does not own it yet.
    close(descriptor);
    QDXC_RUNTIME_ERROR("Can not set FIONBIO for socket");
  }
  SetPTOPUdpBufferSizes(descriptor);
  // From here the registry owns the descriptor.
  m_registry = std::make_shared<CPTOPUdpSenderRegistry>(descriptor);
}

// The socket closes once the last channel of this server is gone too.
CPTOPUdpServer::~CPTOPUdpServer() { m_registry->Clear(); }

CChannel* CPTOPUdpServer::Accept(int /*wait*/) {
  char head[kAcceptPeekSize];
  sockaddr_in sender{};
  socklen_t senderSize = sizeof sender;
  // If nothing is pending, sender stays zero-filled and Register refuses it, so Accept returns
  // null.
  recvfrom(GetId(), head, sizeof head, MSG_PEEK, reinterpret_cast<sockaddr*>(&sender), &senderSize);
  if (!registerClient(sender)) {
    return nullptr;
  }
  return CreateChannel(GetId(), sender);
}

int CPTOPUdpServer::GetId() { return m_registry->GetDescriptor(); }

bool CPTOPUdpServer::registerClient(const sockaddr_in& sender) {
  return m_registry->Register(sender);
}

void CPTOPUdpServer::removeClient(const sockaddr_in& sender) { m_registry->Remove(sender); }

CChannel* CPTOPUdpServer::CreateChannel(int descriptor, const sockaddr_in& peer) {
  // Passing this lets the channel take the registry and become a server channel.
  return new CPTOPUdpChannel(descriptor, peer, this);
}
