/*
 * Opens a TCP socket and starts its connect without waiting: the options first, then non-blocking
 * mode, then a connect to the direct address or the proxy address of the location. Every step that
 * fails closes the socket and gives -1, so the caller owns a descriptor only when it gets one
 * back.
 */
#include "channelprotocol/NonBlockingConnect.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "network/ServiceName.h"
#include "network/SocketUtil.h"
#include "tcpnetwork/TcpClient.h"

namespace {

// Reports a failed step and gives the socket up.
int Fail(int descriptor, const char* text) {
  // The text comes from errno, so it is printed before close can change errno.
  perror(text);
  close(descriptor);
  return -1;
}

bool SetOption(int descriptor, int level, int option) {
  int on = 1;
  return setsockopt(descriptor, level, option, &on, sizeof on) == 0;
}

int ConnectIPv6(int descriptor, CServiceName* location) {
  int result;
  // A failed start closes the socket here, as Fail does on the other paths, but nothing is printed
  // at this level.
  if (!StartIPv6Connect(descriptor, location, &result)) {
    close(descriptor);
    return -1;
  }
  return descriptor;
}

int ConnectIPv4(int descriptor, CServiceName* location) {
  // An empty proxy type means no proxy; with a proxy, its host and port take the place of the
  // target's host and port.
  bool proxied = location->GetProxyType()[0] != '\0';
  const char* host = proxied ? location->GetProxyHost() : location->GetHost();
  int port = proxied ? location->GetProxyPort() : location->GetPort();
  // Port 0 is no target, and a larger number than 16 bits would be cut to
  // another port.
  if (port <= 0 || port > 65535) {
    return Fail(descriptor, "Invalid port");
  }
  if (host[0] == '\0') {
    host = "127.0.0.1";
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The range check above makes this cast exact; unchecked, 70000 would have become 4464.
  address.sin_port = htons(static_cast<uint16_t>(port));
  const char* reason = nullptr;
  if (!ResolveIPv4Host(host, &address.sin_addr, &reason)) {
    fprintf(stderr, "Can not find host by name: %s\n", reason);
    close(descriptor);
    return -1;
  }
  // The return value is ignored because on a non-blocking socket the connect is normally still in
  // progress when the call returns.
  connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
  return descriptor;
}

}  // namespace

int StartNonBlockingConnect(CServiceName* location) {
  int descriptor = socket(location->IsIPv6() ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) {
    perror("Create Socket Failed\n");
    return -1;
  }
  return StartNonBlockingConnectOn(MoveAboveStandardDescriptors(descriptor), location);
}

int StartNonBlockingConnectOn(int descriptor, CServiceName* location) {
  // The options and non-blocking mode must be in place before the connect starts, or the connect
  // would block.
  if (!SetOption(descriptor, IPPROTO_TCP, TCP_NODELAY)) {
    return Fail(descriptor, "setsockopt of TCP_NODELAY error");
  }
  if (!SetOption(descriptor, SOL_SOCKET, SO_REUSEADDR)) {
    return Fail(descriptor, "setsockopt of SO_REUSEADDR error");
  }
  if (!SetNonBlocking(descriptor)) {
    return Fail(descriptor, "Can not set FIONBIO for socket");
  }
  return location->IsIPv6() ? ConnectIPv6(descriptor, location) : ConnectIPv4(descriptor, location);
}
