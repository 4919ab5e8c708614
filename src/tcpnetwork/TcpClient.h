// Connects TCP sockets for locations whose scheme begins with "tcp" ("tcp6"
// over IPv6), and wraps sockets that are already connected. The TLS and
// SOCKS clients derive from it and add their handshake in CreateChannel.
#ifndef QDXC_TCPNETWORK_TCPCLIENT_H
#define QDXC_TCPNETWORK_TCPCLIENT_H

#include <netinet/in.h>

#include "network/ClientBase.h"

class CServiceName;

// The texts a failed connect leaves as the client's error text.
extern const char kTcpConnectFailed[];
extern const char kTcpConnectTimedOut[];

// How long a connect may take before it is given up.
constexpr int kTcpConnectWaitMs = 5000;

class CTcpClient : public CClientBase {
 public:
  CTcpClient();
  ~CTcpClient() override;

  // Connects, waiting at most kTcpConnectWaitMs for the connection; the
  // channel comes from CreateChannel, so a subclass's handshake runs.
  CChannel* Connect(CServiceName* location) override;
  // Wraps a socket that is already connected in a plain TCP channel.
  CChannel* Connect(CServiceName* location, int descriptor) override;
  using CClientBase::Connect;

  virtual CChannel* CreateChannel(int descriptor);

 protected:
  // Decides a non-blocking connect whose connect() call gave connectResult:
  // true when connected (error text cleared); otherwise, after waiting up to
  // kTcpConnectWaitMs, false with the socket closed and the error text set.
  bool AwaitConnection(int descriptor, int connectResult);

 private:
  // Starts a non-blocking connect on descriptor; false when no address
  // could be formed (the caller closes the socket).
  bool StartConnect(int descriptor, CServiceName* location, int* result);
};

// The IPv4 address of a host text: a name when it begins with a letter
// (false when it cannot be resolved, with the resolver's own error text in
// *reason when reason is given), otherwise a dotted address, which gives
// 255.255.255.255 when it is malformed.
bool ResolveIPv4Host(const char* host, in_addr* address, const char** reason = nullptr);

// Starts a connect of descriptor to the first IPv6 address found for the
// location's host and port, with the connect call's result in *result;
// false (reported with perror) when no address was found.
bool StartIPv6Connect(int descriptor, CServiceName* location, int* result);

#endif
