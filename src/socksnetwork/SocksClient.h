// Reaches a front through a SOCKS proxy ("socks4", "socks4a" and "socks5"
// locations): negotiates the connection to the front with the proxy on a
// socket connected to it, then carries the session as a plain TCP channel.
#ifndef QDXC_SOCKSNETWORK_SOCKSCLIENT_H
#define QDXC_SOCKSNETWORK_SOCKSCLIENT_H

#include "tcpnetwork/TcpClient.h"

class CSocksClient : public CTcpClient {
 public:
  CSocksClient();
  ~CSocksClient() override;

  // Connects to the proxy (waiting as the TCP client does), then negotiates.
  CChannel* Connect(CServiceName* location) override;
  // Negotiates on a socket connected to the proxy. On failure the socket is
  // closed, the error text tells why, and null is returned.
  CChannel* Connect(CServiceName* location, int descriptor) override;
  using CClientBase::Connect;

  CChannel* CreateChannel(int descriptor) override;

 private:
  // 0 when the proxy connected the front, else the negotiation's result
  // code, with the error text set.
  int Negotiate(CServiceName* location, int descriptor);
};

#endif
