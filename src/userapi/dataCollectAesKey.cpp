/*
 * Copies the collect-data AES key from the global key settings into a stack buffer on each call.
 * It then runs one in-place AES-128 block through the base routines and cleanses the copy before
 * returning the block routine's result.
 */
#include "userapi/dataCollectAesKey.h"

#include <openssl/crypto.h>

#include <cstring>

#include "userapi/KeySettings.h"
#include "userapi/baseEncryptMethod.h"

namespace {

int CollectDataBlock(unsigned char* block,
                     int (*operation)(const unsigned char*, const unsigned char*, unsigned char*)) {
  unsigned char key[kAes128KeyBytes];
  Get128BitsAesKey(key);
  int result = operation(key, block, block);
  OPENSSL_cleanse(key, sizeof key);
  return result;
}

}  // namespace

void Get128BitsAesKey(unsigned char* key) {
  memcpy(key, g_KeySettings.collectAesKey.data, kAes128KeyBytes);
}

int AES_EncodeCollectData(unsigned char* block) {
  return CollectDataBlock(block, Aes128EncryptBlock);
}

int AES_DecodeCollectData(unsigned char* block) {
  return CollectDataBlock(block, Aes128DecryptBlock);
}
