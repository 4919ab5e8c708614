#include "sslnetwork/SslClient.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

#include "network/ServiceName.h"
#include "network/SocketUtil.h"
#include "sslnetwork/NoSignalSocketBio.h"
#include "sslnetwork/SslChannel.h"

const char kSslNewFailed[] = "client SSL_new error";
const char kSslConnectFailed[] = "Can not connect to SSL server";
const char kSslConnectTimedOut[] = "Connect to SSL server timeout";
const char kSslNoPeerCertificate[] = "Get perr certificate error";

namespace {

bool IsIpLiteral(const std::string& host) {
  unsigned char address[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), address) == 1 ||
         inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// The server's certificate must name host: as an IP address entry for an
// IP literal, else as a DNS name (which also goes out as the server name).
bool ExpectHost(SSL* session, const std::string& host) {
  if (host.empty()) {
    return false;
  }
  if (IsIpLiteral(host)) {
    return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session), host.c_str()) == 1;
  }
  return SSL_set_tlsext_host_name(session, host.c_str()) == 1 &&
         SSL_set1_host(session, host.c_str()) == 1;
}

// Each wait takes what it spends from the shared allowance; once it is
// spent, waits return at once.
class CHandshakeWaits {
 public:
  CHandshakeWaits()
      : m_deadline(Clock::now() + std::chrono::milliseconds(kSslHandshakeWaitMs)), m_count(0) {}

  // Waits for the socket as the handshake wants; false once all waits are
  // used up.
  bool Wait(int descriptor, short events) {
    long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
    pollfd entry{descriptor, events, 0};
    poll(&entry, 1, left > 0 ? static_cast<int>(left) : 0);
    return ++m_count < kSslHandshakeMaxWaits;
  }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point m_deadline;
  int m_count;
};

}  // namespace

CSslClient::CSslClient(SSL_CTX* context) : m_context(context) {}

CSslClient::~CSslClient() = default;

CChannel* CSslClient::Connect(CServiceName* location) {
  m_host = location->GetHost();
  return CTcpClient::Connect(location);
}

CChannel* CSslClient::Connect(CServiceName* location, int descriptor) {
  m_host = location->GetHost();
  return CreateChannel(descriptor);
}

CChannel* CSslClient::Fail(const char* text, int descriptor, SSL* session) {
  SetErrorMsg(text);
  close(descriptor);
  SSL_free(session);
  return nullptr;
}

CChannel* CSslClient::CreateChannel(int descriptor) {
  // The handshake's waits are bounded only on a non-blocking socket.
  if (!SetNonBlocking(descriptor)) {
    return Fail(kSslConnectFailed, descriptor, nullptr);
  }
  SSL* session = m_context != nullptr ? SSL_new(m_context) : nullptr;
  if (session == nullptr) {
    return Fail(kSslNewFailed, descriptor, nullptr);
  }
  BIO* bio = NewNoSignalSocketBio(descriptor);
  if (bio == nullptr) {
    return Fail(kSslNewFailed, descriptor, session);
  }
  SSL_set_bio(session, bio, bio);
  // The channel protocol offers unsent bytes again from its queue, which
  // need not stay at the same address.
  SSL_set_mode(session, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (!ExpectHost(session, m_host)) {
    return Fail(kSslConnectFailed, descriptor, session);
  }
  CHandshakeWaits waits;
  for (;;) {
    ERR_clear_error();
    int result = SSL_connect(session);
    if (result > 0) {
      break;
    }
    int error = SSL_get_error(session, result);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
      return Fail(kSslConnectFailed, descriptor, session);
    }
    if (!waits.Wait(descriptor, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT)) {
      return Fail(kSslConnectTimedOut, descriptor, session);
    }
  }
  X509* certificate = SSL_get1_peer_certificate(session);
  if (certificate == nullptr) {
    return Fail(kSslNoPeerCertificate, descriptor, session);
  }
  X509_free(certificate);
  SetErrorMsg(nullptr);
  return new CSslChannel(session, descriptor);
}
