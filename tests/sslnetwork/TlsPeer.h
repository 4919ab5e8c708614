// The TLS peers of the tests: certificates made once per test program
// (a trusted authority, whose certificate the TLS factory is told to trust,
// and an untrusted one) and `openssl s_server` started on loopback with one
// of them, answering every line with the line reversed.
#ifndef QDXC_TESTS_SSLNETWORK_TLSPEER_H
#define QDXC_TESTS_SSLNETWORK_TLSPEER_H

#include <openssl/ssl.h>

#include <string>

#include "support/PeerProcess.h"
#include "support/TempDirectory.h"

// Which server certificate a peer presents.
enum class TlsIdentity {
  kGood,         // trusted, names localhost, 127.0.0.1 and ::1
  kOtherHost,    // trusted, names only other.invalid and 127.0.0.9
  kUntrustedCa,  // good names, issued by an authority nobody trusts
};

// Makes the certificates (once) and returns an empty text, or why it failed.
std::string PrepareTlsCertificates();
// The path of one of those files ("good.pem", "good.key", "ca.pem"...).
std::string TlsCertificateFile(const std::string& name);

class TlsPeer {
 public:
  // Starts s_server on 127.0.0.1 (or ::1); empty text, or why it failed.
  std::string Start(TlsIdentity identity, bool ipv6 = false);
  int port() const { return m_port; }
  PeerProcess& process() { return m_process; }

 private:
  TempDirectory m_logs;
  PeerProcess m_process;
  int m_port = 0;
};

class CChannel;

// A TLS server played by the test itself on one accepted loopback
// connection (good certificate, no session tickets), and the library's TLS
// channel on the other end, so that a test can write records as it wants.
class TlsServerInTest {
 public:
  // Empty text once the handshake is done and the channel stands.
  std::string Start();
  ~TlsServerInTest();
  SSL* session() const { return m_session; }
  int fd() const { return m_fd; }
  // The library's end; the caller owns it. Once only.
  CChannel* TakeChannel();

 private:
  SSL_CTX* m_context = nullptr;
  SSL* m_session = nullptr;
  int m_fd = -1;
  CChannel* m_channel = nullptr;
};

#endif
