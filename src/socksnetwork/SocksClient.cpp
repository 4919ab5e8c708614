/*
 * Connects to a front through a SOCKS proxy, or directly over TCP when the location names no proxy
 * type. A TCP connection to the proxy's host and port is opened first. Negotiate then runs the
 * socks4, socks4a or socks5 handshake on that socket. The connected socket is returned as a plain
 * TCP channel, and a failure leaves a readable error text.
 */
#include "socksnetwork/SocksClient.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "network/Channel.h"
#include "network/ServiceName.h"
#include "socksnetwork/SocksInfo.h"
#include "socksnetwork/SocksNegotiation.h"
#include "tcpnetwork/TcpChannel.h"

CSocksClient::CSocksClient() = default;

CSocksClient::~CSocksClient() = default;

int CSocksClient::Negotiate(CServiceName* location, int descriptor) {
  // Cleared first, so text from an earlier failure does not remain after a success.
  SetErrorMsg(nullptr);
  const char* type = location->GetProxyType();
  if (type[0] == '\0') {
    return SOCKS_CONNECTED;
  }
  int result;
  if (strcmp(type, "socks4") == 0 || strcmp(type, "socks4a") == 0) {
    // Only "socks4a" sets the last flag. Any other non-empty type takes the socks5 branch.
    result = socks4_connect(descriptor, location->GetProxyUser(), location->GetHost(),
                            location->GetPort(), strcmp(type, "socks4a") == 0);
  } else {
    // The proxy resolves the front's name.
    result = socks5_connect(descriptor, location->GetProxyUser(), location->GetProxyPassword(),
                            location->GetHost(), location->GetPort(), false);
  }
  if (result != SOCKS_CONNECTED) {
    // The format's fixed text plus 12 characters for each integer and room for the proxy's
    // message.
    char text[sizeof "Proxy connect failed, rtn=, errno=, msg=\n" + 2 * 12 + kSocksInfoSize];
    snprintf(text, sizeof text, "Proxy connect failed, rtn=%d, errno=%d, msg=%s\n", result,
             GetProxyErrorCode(), GetProxyInfo());
    SetErrorMsg(text);
  }
  return result;
}

CChannel* CSocksClient::Connect(CServiceName* location, int descriptor) {
  if (Negotiate(location, descriptor) != SOCKS_CONNECTED) {
    // This overload owns the descriptor on failure, so it is closed here.
    close(descriptor);
    return nullptr;
  }
  return CreateChannel(descriptor);
}

// The TCP client connects to the proxy, whose location is formed from the
// proxy fields; the negotiation then runs on that connection.
CChannel* CSocksClient::Connect(CServiceName* location) {
  if (location->GetProxyType()[0] == '\0') {
    return CTcpClient::Connect(location);
  }
  std::string proxyText = std::string("tcp://") + location->GetProxyHost() + ":" +
                          std::to_string(location->GetProxyPort());
  CServiceName proxy(proxyText.c_str());
  // The unique pointer deletes the channel on every early return.
  std::unique_ptr<CChannel> channel(CTcpClient::Connect(&proxy));
  if (!channel) {
    return nullptr;
  }
  if (Negotiate(location, channel->GetSelectId()) != SOCKS_CONNECTED) {
    channel->Disconnect();
    return nullptr;
  }
  // Ownership passes to the caller only after a successful negotiation.
  return channel.release();
}

CChannel* CSocksClient::CreateChannel(int descriptor) { return new CTcpChannel(descriptor); }
