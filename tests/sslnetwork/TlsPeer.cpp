/*
 * Makes the shared test certificates once per program and starts the two kinds of TLS peers that
 * use them. MakeCertificates issues three server identities into one temporary directory and
 * registers the trusted authority with the TLS factory. TheCertificates keeps that result in a
 * function-local static, so PrepareTlsCertificates, TlsCertificateFile and both peers reuse the
 * same directory and error. TlsPeer runs openssl s_server with one identity's files and reads its
 * port from the log. TlsServerInTest does the server handshake itself on one loopback connection
 * while the library builds the client channel.
 */
#include "sslnetwork/TlsPeer.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "network/Channel.h"
#include "network/NetworkFactory.h"
#include "network/ServiceName.h"
#include "sslnetwork/SslNetworkFactory.h"
#include "sslnetwork/TestCertificates.h"
#include "tcpnetwork/LoopbackPeer.h"

namespace {

// error stays empty when everything was made; the files live as long as directory does.
struct Certificates {
  TempDirectory directory;
  std::string error;
};

// The returned text is the prefix of that identity's .pem and .key files; the default branch
// covers kUntrustedCa.
const char* IdentityName(TlsIdentity identity) {
  switch (identity) {
    case TlsIdentity::kGood:
      return "good";
    case TlsIdentity::kOtherHost:
      return "other-host";
    default:
      return "untrusted";
  }
}

// Never returns null; failures are reported through error. Both authorities are locals, so only
// their PEM output outlives this call.
Certificates* MakeCertificates() {
  auto* made = new Certificates;
  const TempDirectory& dir = made->directory;
  TestCertificateAuthority trusted("qdxc test authority");
  TestCertificateAuthority untrusted("qdxc untrusted authority");
  const std::string good = "DNS:localhost,IP:127.0.0.1,IP:::1";
  // The checks short-circuit in order; only the trusted authority's certificate is written, and
  // ca.pem exists before the factory is asked to trust it.
  if (dir.path().empty() || !trusted.ok() || !untrusted.ok() ||
      !trusted.WriteCertificate(dir.File("ca.pem")) ||
      !trusted.IssueServer(good, dir.File("good.pem"), dir.File("good.key")) ||
      !trusted.IssueServer("DNS:other.invalid,IP:127.0.0.9", dir.File("other-host.pem"),
                           dir.File("other-host.key")) ||
      !untrusted.IssueServer(good, dir.File("untrusted.pem"), dir.File("untrusted.key"))) {
    made->error = "cannot make the test certificates";
  } else if (!CSslNetworkFactory::m_instance.AddTrustedCertificates(dir.File("ca.pem").c_str())) {
    made->error = "the TLS factory does not take the test authority";
  }
  return made;
}

// Made once and kept until the program ends.
Certificates& TheCertificates() {
  // A function-local static is initialized once, even if several threads arrive at the same time.
  static std::unique_ptr<Certificates> made(MakeCertificates());
  return *made;
}

}  // namespace

std::string PrepareTlsCertificates() { return TheCertificates().error; }

std::string TlsCertificateFile(const std::string& name) {
  return TheCertificates().directory.File(name);
}

std::string TlsPeer::Start(TlsIdentity identity, bool ipv6) {
  std::string error = PrepareTlsCertificates();
  if (!error.empty()) {
    return error;
  }
  std::string openssl = FindProgram("openssl");
  if (openssl.empty()) {
    return "openssl is not installed (Debian package openssl, installed by "
           "tools/run-tests.sh)";
  }
  const TempDirectory& certificates = TheCertificates().directory;
  std::string name = IdentityName(identity);
  // Port 0 lets s_server pick a free port, and -rev makes it answer each line reversed.
  std::string address = ipv6 ? "[::1]" : "127.0.0.1";
  if (!m_process.Start(
          {openssl, "s_server", "-accept", address + ":0", "-cert",
           certificates.File(name + ".pem"), "-key", certificates.File(name + ".key"), "-rev"},
          m_logs.File("s_server.log"), &error)) {
    return error;
  }
  // The port is known once its line is complete.
  std::string marker = "ACCEPT " + address + ":";
  std::string log = m_process.WaitForLog(marker, 10000);
  size_t at = log.find(marker);
  // Waits again, up to 100 more times, until a newline follows the marker, so the port digits are
  // complete.
  for (int i = 0; i < 100 && at != std::string::npos && log.find('\n', at) == std::string::npos;
       ++i) {
    log = m_process.WaitForLog(marker, 10000);
  }
  if (at == std::string::npos || log.find('\n', at) == std::string::npos) {
    return "openssl s_server did not start: " + m_process.Log();
  }
  m_port = atoi(log.c_str() + at + marker.size());
  return m_port > 0 ? "" : "openssl s_server reported no port: " + log;
}

std::string TlsServerInTest::Start() {
  std::string error = PrepareTlsCertificates();
  if (!error.empty()) {
    return error;
  }
  m_context = SSL_CTX_new(TLS_server_method());
  if (m_context == nullptr ||
      SSL_CTX_use_certificate_file(m_context, TlsCertificateFile("good.pem").c_str(),
                                   SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(m_context, TlsCertificateFile("good.key").c_str(),
                                  SSL_FILETYPE_PEM) != 1) {
    return "cannot set up the server context";
  }
  // With zero tickets the server sends no records after the handshake, so the only records the
  // channel sees are the ones the test writes.
  SSL_CTX_set_num_tickets(m_context, 0);
  LoopbackListener listener(AF_INET);
  // Each step runs only if the previous one succeeded, and -1 carries a failure through to the
  // check below.
  const int clientFd = listener.fd >= 0 ? ConnectTo(AF_INET, listener.port) : -1;
  m_fd = clientFd >= 0 ? AcceptOne(listener.fd) : -1;
  if (m_fd < 0) {
    if (clientFd >= 0) close(clientFd);
    return "no loopback connection";
  }
  m_session = SSL_new(m_context);
  SSL_set_fd(m_session, m_fd);
  int accepted = 0;
  // SSL_accept runs on its own thread so the server side of the handshake can progress while
  // CreateChannel runs the client side on this thread.
  std::thread handshake([this, &accepted] { accepted = SSL_accept(m_session); });
  CServiceName name(("ssl://127.0.0.1:" + std::to_string(listener.port)).c_str());
  m_channel = CNetworkFactory::GetInstance()->CreateChannel(&name, clientFd);
  // accepted is read only after join, since the thread writes it by reference.
  handshake.join();
  if (m_channel == nullptr || accepted != 1) {
    return "the TLS handshake failed";
  }
  return "";
}

TlsServerInTest::~TlsServerInTest() {
  // Null once TakeChannel has handed the channel over, so a taken channel is not deleted here.
  delete m_channel;
  if (m_session != nullptr) SSL_free(m_session);
  if (m_context != nullptr) SSL_CTX_free(m_context);
  if (m_fd >= 0) close(m_fd);
}

// A second call returns null.
CChannel* TlsServerInTest::TakeChannel() {
  CChannel* channel = m_channel;
  m_channel = nullptr;
  return channel;
}
