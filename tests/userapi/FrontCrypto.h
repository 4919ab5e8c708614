// The front's own side of the password block and of the authentication
// answer code, computed with OpenSSL's AES, independently of the library.
#ifndef QDXC_TESTS_USERAPI_FRONTCRYPTO_H
#define QDXC_TESTS_USERAPI_FRONTCRYPTO_H

#include <openssl/evp.h>

#include <string>

// One AES-128 ECB block; key: 16 bytes (a shorter one is zero-padded).
inline std::string FrontAesBlock(std::string key, const std::string& block, bool encrypt) {
  key.resize(16, '\0');
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  unsigned char out[32];
  int length = 0;
  EVP_CipherInit_ex(context, EVP_aes_128_ecb(), nullptr,
                    reinterpret_cast<const unsigned char*>(key.data()), nullptr, encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(context, 0);
  EVP_CipherUpdate(context, out, &length, reinterpret_cast<const unsigned char*>(block.data()), 16);
  EVP_CIPHER_CTX_free(context);
  return std::string(reinterpret_cast<char*>(out), 16);
}

// The answer code of a challenge text under an authentication code: the text
// zero-filled to 128 bytes, each 16-byte block enciphered and each cipher
// byte v written as the character of v mod 62 in 0-9, a-z, A-Z.
inline std::string FrontAuthAnswer(const std::string& authCode, std::string challenge) {
  static const char kAlphabet[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  challenge.resize(128, '\0');
  std::string answer;
  for (size_t block = 0; block < 128; block += 16) {
    for (unsigned char v : FrontAesBlock(authCode, challenge.substr(block, 16), true)) {
      answer.push_back(kAlphabet[v % 62]);
    }
  }
  return answer;
}

#endif
