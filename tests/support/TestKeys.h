// The private halves of the key set the library was built with (the files in
// QDXC_TEST_KEY_DIR), and the front's side of the RSA exchanges made with
// them. Test support only: none of this is in the library.
#ifndef QDXC_TESTS_SUPPORT_TESTKEYS_H
#define QDXC_TESTS_SUPPORT_TESTKEYS_H

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

extern const char kHandshakePrivateKeyFile[];
extern const char kCollectPrivateKeyFile[];

struct TEvpKeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using EvpKeyPtr = std::unique_ptr<EVP_PKEY, TEvpKeyFree>;

// The path of a file of QDXC_TEST_KEY_DIR.
std::string TestKeyPath(const char* file);
// The private key of a PEM file of QDXC_TEST_KEY_DIR; null when unreadable.
EvpKeyPtr LoadTestPrivateKey(const char* file);

// The front's side of the API handshake with the handshake private half:
// PKCS #1 v1.5 type-1 block (what the library recovers with the public half)
// and the decryption of what the library encrypted. Same results as the
// library's side: 0 with *outLength set, or -1.
int FrontEncryptRcvedApiShakeHandData(const unsigned char* in, int inLength, unsigned char* out,
                                      int* outLength, const char* version);
int FrontdecryptRcvedApiShakeHandData(const unsigned char* in, int inLength, unsigned char* out,
                                      int* outLength, const char* version);
// The raw private operation of the handshake key on one 128-byte block, no
// padding: makes blocks whose padding the library must refuse. 0 or -1.
int FrontRawPrivateBlock(const unsigned char* block, unsigned char* out);

// The collect-data private half decrypting one 256-byte block; the plain
// bytes, or empty on failure.
std::vector<unsigned char> DecryptCollectData(const unsigned char* in, int inLength);

// The private components (d, p, q, d mod (p-1), d mod (q-1), q^-1 mod p) and
// the modulus of a key, big-endian.
struct TRsaComponents {
  std::vector<std::vector<unsigned char>> privateParts;
  std::vector<unsigned char> modulus;
};
TRsaComponents RsaComponents(EVP_PKEY* key);

// The value of one "name = hexadecimal" line of the key settings file the
// library was built with; empty when absent.
std::vector<unsigned char> KeySettingFromFile(const std::string& name);

#endif
