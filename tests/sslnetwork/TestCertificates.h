// Certificates made during a test: a self-signed certificate authority with
// an EC P-256 key, and server certificates it issues for given subject
// alternative names. Written as PEM files for the TLS peers.
#ifndef QDXC_TESTS_SSLNETWORK_TESTCERTIFICATES_H
#define QDXC_TESTS_SSLNETWORK_TESTCERTIFICATES_H

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

class TestCertificateAuthority {
 public:
  explicit TestCertificateAuthority(const std::string& commonName);
  ~TestCertificateAuthority();
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  bool ok() const { return m_certificate != nullptr; }
  // Writes the authority's certificate (the trust anchor) as PEM.
  bool WriteCertificate(const std::string& path) const;
  // Issues a server certificate for the names (as in "DNS:localhost,
  // IP:127.0.0.1") and writes it and its private key as PEM.
  bool IssueServer(const std::string& alternativeNames, const std::string& certificatePath,
                   const std::string& keyPath) const;

 private:
  EVP_PKEY* m_key = nullptr;
  X509* m_certificate = nullptr;
};

#endif
