/*
 * Plays the front's private-key side of the RSA exchanges by loading a PEM key from the test key
 * directory on each call and running one OpenSSL EVP operation with it. PrivateOperation holds the
 * load, the context set-up and the call that the handshake and collect-data functions share.
 * FrontResult turns its byte count into the library-style 0 or -1 result. RsaComponents and
 * KeySettingFromFile let tests compare the key material with what the library was built with.
 */
#include "support/TestKeys.h"

#include <openssl/core_names.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/HexBytes.h"

const char kHandshakePrivateKeyFile[] = "handshake-private.pem";
const char kCollectPrivateKeyFile[] = "collect-private.pem";

namespace {

struct TKeyContextFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using KeyContextPtr = std::unique_ptr<EVP_PKEY_CTX, TKeyContextFree>;

using TInit = int (*)(EVP_PKEY_CTX*);
using TOperation = int (*)(EVP_PKEY_CTX*, unsigned char*, size_t*, const unsigned char*, size_t);

// One private-key operation of the key in file with the padding given; the
// bytes written, or -1.
int PrivateOperation(const char* file, TInit init, TOperation operation, int padding,
                     const unsigned char* in, int inLength, unsigned char* out) {
  // The key is read from disk on every call, so a missing or unreadable file gives -1 each time.
  EvpKeyPtr key = LoadTestPrivateKey(file);
  if (key == nullptr || in == nullptr || out == nullptr || inLength < 0) {
    return -1;
  }
  KeyContextPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  // On entry length is the capacity of out, taken as the key's size in bytes, so out must hold at
  // least that many bytes. The operation overwrites it with the count actually written.
  size_t length = static_cast<size_t>(EVP_PKEY_get_size(key.get()));
  if (context == nullptr || init(context.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), padding) <= 0 ||
      operation(context.get(), out, &length, in, static_cast<size_t>(inLength)) <= 0) {
    return -1;
  }
  return static_cast<int>(length);
}

// A length of 0 also counts as failure, so an empty result never reports success.
int FrontResult(int length, int* outLength) {
  if (length <= 0 || outLength == nullptr) {
    return -1;
  }
  *outLength = length;
  return 0;
}

std::vector<unsigned char> BigEndian(EVP_PKEY* key, const char* name) {
  BIGNUM* value = nullptr;
  std::vector<unsigned char> bytes;
  // A parameter the key lacks leaves the vector empty, and BN_clear_free accepts the null pointer
  // left in that case.
  if (EVP_PKEY_get_bn_param(key, name, &value) == 1) {
    bytes.resize(static_cast<size_t>(BN_num_bytes(value)));
    BN_bn2bin(value, bytes.data());
  }
  BN_clear_free(value);
  return bytes;
}

}  // namespace

std::string TestKeyPath(const char* file) { return std::string(QDXC_TEST_KEY_DIR) + "/" + file; }

EvpKeyPtr LoadTestPrivateKey(const char* file) {
  FILE* stream = fopen(TestKeyPath(file).c_str(), "r");
  if (stream == nullptr) {
    return nullptr;
  }
  EvpKeyPtr key(PEM_read_PrivateKey(stream, nullptr, nullptr, nullptr));
  fclose(stream);
  return key;
}

int FrontEncryptRcvedApiShakeHandData(const unsigned char* in, int inLength, unsigned char* out,
                                      int* outLength, const char*) {
  // Signing with PKCS #1 padding is the private-key encryption whose output the library's public
  // half recovers.
  return FrontResult(PrivateOperation(kHandshakePrivateKeyFile, EVP_PKEY_sign_init, EVP_PKEY_sign,
                                      RSA_PKCS1_PADDING, in, inLength, out),
                     outLength);
}

int FrontdecryptRcvedApiShakeHandData(const unsigned char* in, int inLength, unsigned char* out,
                                      int* outLength, const char*) {
  // Decrypts into a whole block first: the result may be up to 117 bytes.
  std::vector<unsigned char> block(512);
  int length = PrivateOperation(kHandshakePrivateKeyFile, EVP_PKEY_decrypt_init, EVP_PKEY_decrypt,
                                RSA_PKCS1_PADDING, in, inLength, block.data());
  // Nothing is copied when decryption fails, and a null out makes the call fail even after a good
  // decryption.
  if (length > 0 && out != nullptr) {
    std::copy(block.begin(), block.begin() + length, out);
  }
  return FrontResult(out == nullptr ? -1 : length, outLength);
}

int FrontRawPrivateBlock(const unsigned char* block, unsigned char* out) {
  // With no padding the input must be a full 128-byte block, so success means exactly 128 bytes
  // were written, as from a 1024-bit key.
  int length = PrivateOperation(kHandshakePrivateKeyFile, EVP_PKEY_sign_init, EVP_PKEY_sign,
                                RSA_NO_PADDING, block, 128, out);
  return length == 128 ? 0 : -1;
}

std::vector<unsigned char> DecryptCollectData(const unsigned char* in, int inLength) {
  std::vector<unsigned char> plain(512);
  int length = PrivateOperation(kCollectPrivateKeyFile, EVP_PKEY_decrypt_init, EVP_PKEY_decrypt,
                                RSA_PKCS1_PADDING, in, inLength, plain.data());
  // A failed decryption leaves an empty vector rather than the 512 zeroed bytes.
  plain.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return plain;
}

TRsaComponents RsaComponents(EVP_PKEY* key) {
  TRsaComponents components;
  // Each call pushes exactly six entries, in the header's order; any part the key lacks is an
  // empty vector.
  for (const char* name :
       {OSSL_PKEY_PARAM_RSA_D, OSSL_PKEY_PARAM_RSA_FACTOR1, OSSL_PKEY_PARAM_RSA_FACTOR2,
        OSSL_PKEY_PARAM_RSA_EXPONENT1, OSSL_PKEY_PARAM_RSA_EXPONENT2,
        OSSL_PKEY_PARAM_RSA_COEFFICIENT1}) {
    components.privateParts.push_back(BigEndian(key, name));
  }
  components.modulus = BigEndian(key, OSSL_PKEY_PARAM_RSA_N);
  return components;
}

std::vector<unsigned char> KeySettingFromFile(const std::string& name) {
  std::ifstream file(QDXC_KEY_SETTINGS_FILE);
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::string key, equals, value;
    // Only lines of three whitespace-separated words match, so "name=value" written without spaces
    // is skipped. The first matching line wins, and an unopenable file gives an empty result.
    if (words >> key >> equals >> value && key == name && equals == "=") {
      return FromHex(value);
    }
  }
  return {};
}
