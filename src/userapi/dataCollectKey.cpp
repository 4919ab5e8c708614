/*
 * Builds the collect-data RSA public key from the global key settings on each call, encrypts one
 * block with it and frees it at once, so no key object outlives a call.
 */
#include "userapi/dataCollectKey.h"

#include <climits>

#include "userapi/KeySettings.h"
#include "userapi/baseEncryptMethod.h"

int getTheRsaKey(EVP_PKEY** key, int) {
  if (key == nullptr) {
    return -1;
  }
  *key = NewRsaPublicKey(g_KeySettings.collectRsaModulus, g_KeySettings.collectRsaPublicExponent);
  return *key == nullptr ? -1 : 0;
}

int RSA_EncodeCollectData(const unsigned char* in, unsigned inLength, unsigned char* out,
                          unsigned* outLength, int number) {
  // The INT_MAX check keeps the cast to int from wrapping.
  if (outLength == nullptr || inLength > INT_MAX) {
    return -1;
  }
  EVP_PKEY* key = nullptr;
  if (getTheRsaKey(&key, number) != 0) {
    return -1;
  }
  int result = RsaPublicEncrypt(key, in, static_cast<int>(inLength), out);
  FreeTheRsaKey(key);
  if (result <= 0) {
    return -1;
  }
  *outLength = static_cast<unsigned>(result);
  return 0;
}
