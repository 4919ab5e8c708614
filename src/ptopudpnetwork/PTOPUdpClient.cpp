/*
 * Makes client channels for "udpp" locations. The port and host are checked before any socket
 * exists. A non-blocking datagram socket with enlarged buffers is then wrapped in a client
 * channel.
 */
#include "ptopudpnetwork/PTOPUdpClient.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>

#include "network/ServiceName.h"
#include "network/SocketUtil.h"
#include "ptopudpnetwork/PTOPUdpChannel.h"
#include "ptopudpnetwork/PTOPUdpSocket.h"
#include "tcpnetwork/TcpClient.h"
#include "utility/Stop.h"

namespace {

bool IsUsablePort(int port) { return port > 0 && port <= 65535; }

}  // namespace

// inet_aton rather than inet_addr: a malformed text must not become
// 255.255.255.255, a broadcast on a socket that may broadcast.
bool ResolvePTOPUdpHost(const char* host, in_addr* address) {
  if (isalpha(static_cast<unsigned char>(host[0]))) {
    return ResolveIPv4Host(host, address);
  }
  return inet_aton(host, address) != 0;
}

CPTOPUdpClient::CPTOPUdpClient() : m_descriptor(-1) {}

CPTOPUdpClient::~CPTOPUdpClient() = default;

CChannel* CPTOPUdpClient::Connect(CServiceName* location) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  if (!IsUsablePort(location->GetPort()) ||
      !ResolvePTOPUdpHost(location->GetHost(), &peer.sin_addr)) {
    // Nothing has been opened yet, so no socket needs closing.
    return nullptr;
  }
  // Network byte order: port 9000 is stored as htons(9000).
  peer.sin_port = htons(static_cast<uint16_t>(location->GetPort()));
  // Each Connect replaces m_descriptor; the channel made from it takes the socket.
  m_descriptor = MoveAboveStandardDescriptors(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  int on = 1;
  setsockopt(m_descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // A socket that could not be made fails here too.
  if (!SetNonBlocking(m_descriptor)) {
    QDXC_RUNTIME_ERROR("Can not set FIONBIO for socket");
  }
  SetPTOPUdpBufferSizes(m_descriptor);
  return CreateChannel(peer);
}

CChannel* CPTOPUdpClient::CreateChannel(const sockaddr_in& peer) {
  return new CPTOPUdpChannel(m_descriptor, peer, nullptr);
}
