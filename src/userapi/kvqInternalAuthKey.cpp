/*
 * Routes both handshake operations through WithHandshakeKey. It builds the handshake RSA public
 * key from the global key settings, runs one block operation, frees the key and reports the byte
 * count through outLength. The version text is passed on to the key getter, which ignores it.
 */
#include "userapi/kvqInternalAuthKey.h"

#include "userapi/KeySettings.h"
#include "userapi/baseEncryptMethod.h"

namespace {

using TOperation = int (*)(EVP_PKEY*, const unsigned char*, int, unsigned char*);

// A fresh key for every operation, freed at once.
int WithHandshakeKey(TOperation operation, const unsigned char* in, int inLength,
                     unsigned char* out, int* outLength, const char* version) {
  if (outLength == nullptr) {
    return -1;
  }
  EVP_PKEY* key = nullptr;
  if (getTheInternelAuthRsaKey(&key, version) != 0) {
    return -1;
  }
  int result = operation(key, in, inLength, out);
  FreeTheRsaKey(key);
  // Both operations give -1 on failure and never 0 on success, so result <= 0 means failure, and
  // *outLength is set only on success.
  if (result <= 0) {
    return -1;
  }
  *outLength = result;
  return 0;
}

}  // namespace

int getTheInternelAuthRsaKey(EVP_PKEY** key, const char* /*version*/) {
  if (key == nullptr) {
    return -1;
  }
  *key = NewRsaPublicKey(g_KeySettings.handshakeRsaModulus,
                         g_KeySettings.handshakeRsaPublicExponent);
  return *key == nullptr ? -1 : 0;
}

int ApidecryptFrontShakeHandData(const unsigned char* in, int inLength, unsigned char* out,
                                 int* outLength, const char* version) {
  return WithHandshakeKey(RsaPublicDecrypt, in, inLength, out, outLength, version);
}

int ApiEncryptFrontShakeHandData(const unsigned char* in, int inLength, unsigned char* out,
                                 int* outLength, const char* version) {
  return WithHandshakeKey(RsaPublicEncrypt, in, inLength, out, outLength, version);
}
