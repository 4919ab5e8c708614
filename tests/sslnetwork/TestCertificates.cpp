/*
 * Generates EC P-256 keys and X.509 certificates with OpenSSL and writes them as PEM files. The
 * constructor builds and signs a self-signed authority, and IssueServer builds a server
 * certificate that the authority signs. NewCertificate fills the fields both kinds share,
 * AddExtension attaches one configured extension, and WritePem writes either a certificate or a
 * key. The authority owns its key and certificate and frees them in its destructor. When key
 * generation, an extension or signing fails, ok() is false and both writing methods return false
 * without touching any file.
 */
#include "sslnetwork/TestCertificates.h"

#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace {

struct FileCloser {
  // unique_ptr calls this only for a non-null pointer, so a failed fopen is never passed to
  // fclose.
  void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  // Both issuer and subject are set so that values such as "hash" (from the subject's public key)
  // and "keyid" (from the issuer's subject key identifier) can be resolved.
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) {
    return false;
  }
  // Passing -1 appends after any existing extensions; the extension object is freed on both
  // outcomes.
  bool added = X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// A certificate for key, valid from an hour ago for a day, with a random
// serial number and the common name as subject; not yet signed.
X509* NewCertificate(EVP_PKEY* key, const std::string& commonName) {
  X509* certificate = X509_new();
  BIGNUM* serial = BN_new();
  // 63 random bits with no forced top or bottom bit give a non-negative serial that fits in eight
  // bytes.
  BN_rand(serial, 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
  BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(certificate));
  BN_free(serial);
  // Version value 2 is X.509 v3, the version that carries extensions.
  X509_set_version(certificate, 2);
  // notBefore is 3600 s before now and notAfter 86400 s (one day) after now.
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
  X509_set_pubkey(certificate, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  return certificate;
}

bool WritePem(const std::string& path, X509* certificate, EVP_PKEY* key) {
  File file(fopen(path.c_str(), "w"));
  if (!file) {
    return false;
  }
  // A non-null certificate takes precedence; otherwise the key is written with no cipher and no
  // passphrase.
  return certificate != nullptr
             ? PEM_write_X509(file.get(), certificate) == 1
             : PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(const std::string& commonName) {
  // On failure both members stay null, so ok() reports false.
  m_key = EVP_EC_gen("P-256");
  if (m_key == nullptr) {
    return;
  }
  X509* certificate = NewCertificate(m_key, commonName);
  // Using its own subject as issuer makes the certificate self-signed, and the extensions below
  // take the certificate as their own issuer.
  X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
  if (AddExtension(certificate, certificate, NID_basic_constraints, "critical,CA:TRUE") &&
      AddExtension(certificate, certificate, NID_key_usage, "critical,keyCertSign,cRLSign") &&
      AddExtension(certificate, certificate, NID_subject_key_identifier, "hash") &&
      X509_sign(certificate, m_key, EVP_sha256()) > 0) {
    m_certificate = certificate;
  } else {
    // m_key is kept even here and is freed by the destructor.
    X509_free(certificate);
  }
}

TestCertificateAuthority::~TestCertificateAuthority() {
  X509_free(m_certificate);
  EVP_PKEY_free(m_key);
}

bool TestCertificateAuthority::WriteCertificate(const std::string& path) const {
  return ok() && WritePem(path, m_certificate, nullptr);
}

bool TestCertificateAuthority::IssueServer(const std::string& alternativeNames,
                                           const std::string& certificatePath,
                                           const std::string& keyPath) const {
  if (!ok()) {
    return false;
  }
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (key == nullptr) {
    return false;
  }
  // Every server certificate gets the same common name; the alternative names carry the hosts.
  X509* certificate = NewCertificate(key, "front");
  // The "keyid" extension below reads the subject key identifier that the constructor put on
  // m_certificate.
  X509_set_issuer_name(certificate, X509_get_subject_name(m_certificate));
  // && stops at the first failure, so files are written only after signing succeeds, the
  // certificate before the key.
  bool written =
      AddExtension(certificate, m_certificate, NID_basic_constraints, "CA:FALSE") &&
      AddExtension(certificate, m_certificate, NID_key_usage, "critical,digitalSignature") &&
      AddExtension(certificate, m_certificate, NID_ext_key_usage, "serverAuth") &&
      AddExtension(certificate, m_certificate, NID_authority_key_identifier, "keyid") &&
      AddExtension(certificate, m_certificate, NID_subject_alt_name, alternativeNames.c_str()) &&
      X509_sign(certificate, m_key, EVP_sha256()) > 0 &&
      WritePem(certificatePath, certificate, nullptr) && WritePem(keyPath, nullptr, key);
  // Both are freed on every path once ok() held, whether or not writing succeeded.
  X509_free(certificate);
  EVP_PKEY_free(key);
  return written;
}
