#include "sslnetwork/TlsPeer.h"

#include <cstdlib>
#include <memory>

#include "sslnetwork/SslNetworkFactory.h"
#include "sslnetwork/TestCertificates.h"

namespace {

struct Certificates {
  TempDirectory directory;
  std::string error;
};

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

Certificates* MakeCertificates() {
  auto* made = new Certificates;
  const TempDirectory& dir = made->directory;
  TestCertificateAuthority trusted("qdxc test authority");
  TestCertificateAuthority untrusted("qdxc untrusted authority");
  const std::string good = "DNS:localhost,IP:127.0.0.1,IP:::1";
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
