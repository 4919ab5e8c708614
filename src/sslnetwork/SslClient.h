// Makes TLS channels: the TCP connect of the TCP client (or a socket the
// caller connected), then the TLS handshake, which must finish within about
// one second and verify the server against the trust store of the factory's
// context and the location's host (a DNS name or an IP literal).
#ifndef QDXC_SSLNETWORK_SSLCLIENT_H
#define QDXC_SSLNETWORK_SSLCLIENT_H

#include <openssl/ssl.h>

#include <string>

#include "tcpnetwork/TcpClient.h"

// The texts a failed handshake leaves as the client's error text.
extern const char kSslNewFailed[];
extern const char kSslConnectFailed[];
extern const char kSslConnectTimedOut[];
extern const char kSslNoPeerCertificate[];

// The handshake's whole waiting allowance and its number of waits.
constexpr int kSslHandshakeWaitMs = 1000;
constexpr int kSslHandshakeMaxWaits = 31;

class CSslClient : public CTcpClient {
 public:
  // The context stays the factory's.
  explicit CSslClient(SSL_CTX* context);
  ~CSslClient() override;

  CChannel* Connect(CServiceName* location) override;
  // Runs the handshake on a socket connected to the location's front.
  CChannel* Connect(CServiceName* location, int descriptor) override;
  using CClientBase::Connect;

  // The handshake on a connected socket, checked against the host of the
  // location given to Connect (with none, the handshake is refused). On
  // failure the socket is closed and null returned.
  CChannel* CreateChannel(int descriptor) override;

 private:
  CChannel* Fail(const char* text, int descriptor, SSL* session);

  SSL_CTX* m_context;
  std::string m_host;
};

#endif
