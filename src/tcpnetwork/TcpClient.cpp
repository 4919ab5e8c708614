/*
 * Opens a non-blocking TCP connection in two stages. StartConnect forms an IPv4 or IPv6 address
 * and issues connect. AwaitConnection then waits up to kTcpConnectWaitMs for the socket to become
 * writable and confirms the result with getpeername. On success CreateChannel wraps the socket,
 * and subclasses override it to add their handshake. On failure the socket is closed and the
 * client's error text is set to one of the two messages defined here.
 */
#include "tcpnetwork/TcpClient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "network/ServiceName.h"
#include "network/SocketUtil.h"
#include "tcpnetwork/TcpChannel.h"
#include "utility/Stop.h"

const char kTcpConnectFailed[] = "Can not connect to CServer";
const char kTcpConnectTimedOut[] = "Can not connect to CServer due to timeout";

namespace {

bool IsValidPort(int port) { return port >= 0 && port <= 65535; }

bool StartIPv4Connect(int descriptor, CServiceName* location, int* result) {
  // Port 0 passes IsValidPort but is stopped here as a design error.
  if (location->GetPort() == 0) {
    QDXC_DESIGN_ERROR("Invalid port");
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(location->GetPort()));
  // Only a host name that cannot be resolved returns false here, and Connect then closes the
  // socket.
  if (!ResolveIPv4Host(location->GetHost(), &address.sin_addr)) {
    return false;
  }
  *result = connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
  return true;
}

// Waits until the socket is writable; 0 writable, 1 timed out, -1 failed.
int WaitWritable(int descriptor, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // Uses a fixed deadline, so time spent before an EINTR restart still counts. Each retry polls
  // only for the time left, or for 0 once the deadline has passed.
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    pollfd entry{descriptor, POLLOUT, 0};
    int ready = poll(&entry, 1, left < 0 ? 0 : left);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready == 0) {
      return 1;
    }
    // Readiness without POLLOUT, such as POLLERR alone, counts as a failure.
    return ready > 0 && (entry.revents & POLLOUT) != 0 ? 0 : -1;
  }
}

}  // namespace

// Starts the connect to the first IPv6 address found for host and port.
bool StartIPv6Connect(int descriptor, CServiceName* location, int* result) {
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // getaddrinfo takes the port as service text; for example, 443 becomes "443".
  std::string port = std::to_string(location->GetPort());
  if (getaddrinfo(location->GetHost(), port.c_str(), &hints, &found) != 0) {
    perror("Failed getaddrinfo");
    return false;
  }
  if (found == nullptr) {
    perror("Could not connect");
    return false;
  }
  *result = connect(descriptor, found->ai_addr, found->ai_addrlen);
  // Only the first address returned is tried.
  freeaddrinfo(found);
  return true;
}

bool ResolveIPv4Host(const char* host, in_addr* address, const char** reason) {
  // Any host that does not begin with a letter, including empty text, goes to inet_addr as a
  // numeric address.
  if (!isalpha(static_cast<unsigned char>(host[0]))) {
    address->s_addr = inet_addr(host);
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int result = getaddrinfo(host, nullptr, &hints, &found);
  // A zero result with no list is reported with the text for an unknown name.
  if (result != 0 || found == nullptr) {
    if (reason != nullptr) {
      // The resolver reports through its result, not errno, except for a
      // failed system call.
      *reason = result == EAI_SYSTEM ? strerror(errno)
                                     : gai_strerror(result != 0 ? result : EAI_NONAME);
    }
    return false;
  }
  *address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

CTcpClient::CTcpClient() = default;

CTcpClient::~CTcpClient() = default;

CChannel* CTcpClient::Connect(CServiceName* location) {
  int descriptor =
      socket(location->IsIPv6() ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (descriptor < 0) {
    perror("Create Socket Failed\n");
    QDXC_DESIGN_ERROR("Can not create socket for tcp CClient");
  }
  descriptor = MoveAboveStandardDescriptors(descriptor);
  SetNoDelay(descriptor);
  int on = 1;
  setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (!SetNonBlocking(descriptor)) {
    QDXC_RUNTIME_ERROR("Can not set FIONBIO for socket");
  }
  int result = -1;
  if (!StartConnect(descriptor, location, &result)) {
    // Closed here only on this path; AwaitConnection closes the socket itself when it fails.
    close(descriptor);
    return nullptr;
  }
  if (!AwaitConnection(descriptor, result)) {
    return nullptr;
  }
  return CreateChannel(descriptor);
}

bool CTcpClient::StartConnect(int descriptor, CServiceName* location, int* result) {
  if (!IsValidPort(location->GetPort())) {
    // A port the socket address cannot hold would connect somewhere else.
    SetErrorMsg(kTcpConnectFailed);
    return false;
  }
  return location->IsIPv6() ? StartIPv6Connect(descriptor, location, result)
                            : StartIPv4Connect(descriptor, location, result);
}

// Whatever made the connect not complete at once, the outcome is decided
// after waiting for the socket: only a known peer address means connected.
bool CTcpClient::AwaitConnection(int descriptor, int connectResult) {
  if (connectResult == 0) {
    SetErrorMsg(nullptr);
    return true;
  }
  int waited = WaitWritable(descriptor, kTcpConnectWaitMs);
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  // getpeername fails when the connect was refused, so being writable alone does not prove a
  // connection.
  if (waited != 0 || getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &size) != 0) {
    close(descriptor);
    // Only a timeout gets the timeout text; poll errors and refusals get the general one.
    SetErrorMsg(waited == 1 ? kTcpConnectTimedOut : kTcpConnectFailed);
    return false;
  }
  SetErrorMsg(nullptr);
  return true;
}

// Goes through neither the location nor CreateChannel, so no subclass handshake runs.
CChannel* CTcpClient::Connect(CServiceName*, int descriptor) { return new CTcpChannel(descriptor); }

CChannel* CTcpClient::CreateChannel(int descriptor) { return new CTcpChannel(descriptor); }
