/*
 * Enciphers the password's first 16 bytes with KAES under an AES-128 key made of up to 8 key-text
 * bytes and the fixed key-settings piece. Any characters past 16 follow the enciphered block as
 * plain text. The local key and block buffers are wiped before returning.
 */
#include "userapi/PasswordEncrypt.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>

#include "userapi/KAES.h"
#include "userapi/KeySettings.h"

namespace {

const int kKeyTextBytes = 8;
const int kBlockBytes = 16;
const int kTailBytes = 24;

// Copies the text up to its terminator, at most `most` bytes; a null text is
// empty. Returns the bytes copied.
size_t CopyText(unsigned char* to, const void* text, size_t most) {
  if (text == nullptr) {
    return 0;
  }
  size_t length = strnlen(static_cast<const char*>(text), most);
  memcpy(to, text, length);
  return length;
}

}  // namespace

void PasswordEncrypt(const unsigned char* password, unsigned char* out, const char* keyText) {
  unsigned char key[kAes128KeyBytes] = {};
  CopyText(key, keyText, kKeyTextBytes);
  memcpy(key + kKeyTextBytes, g_KeySettings.passwordKeyPiece.data, kPasswordKeyPieceBytes);
  unsigned char block[kBlockBytes] = {};
  size_t head = CopyText(block, password, kBlockBytes);

  KAES aes(kAes128KeyBytes, reinterpret_cast<const char*>(key));
  aes.Cipher(block, out);
  out[kBlockBytes] = '\0';
  // head reaches 16 only when the first 16 bytes hold no terminator, so reading byte 16 stays
  // within the text. A 20-character password copies 4 tail bytes and zeroes out bytes 20 to 39.
  if (head == kBlockBytes && password[kBlockBytes] != '\0') {
    size_t tail = CopyText(out + kBlockBytes, password + kBlockBytes, kTailBytes);
    memset(out + kBlockBytes + tail, 0, kTailBytes - tail);
  }
  OPENSSL_cleanse(key, sizeof key);
  OPENSSL_cleanse(block, sizeof block);
}

void PasswordEncrypt(const unsigned char* password, unsigned char* out, int keyNumber) {
  char keyText[kKeyTextBytes + 1];
  // This always gives 8 hex digits; the cast makes -1 give FFFFFFFF.
  snprintf(keyText, sizeof keyText, "%08X", static_cast<unsigned int>(keyNumber));
  PasswordEncrypt(password, out, keyText);
  OPENSSL_cleanse(keyText, sizeof keyText);
}
