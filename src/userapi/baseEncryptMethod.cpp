/*
 * Wraps OpenSSL's EVP and parameter-builder calls for the key routines. Every OpenSSL object lives
 * in a unique_ptr whose deleter calls its free function, so each early return releases it. The RSA
 * paths build a public key from modulus and exponent bytes, then make a fresh PKCS #1 v1.5 context
 * for each call through PaddedContext. The AES paths run one unpadded ECB block through
 * Aes128Block. Key bytes and intermediate blocks sit in stack buffers that are cleansed before
 * return.
 */
#include "userapi/baseEncryptMethod.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <cstring>
#include <memory>

// Each entry is the start of a 4-byte piece, which GatherTableKey copies in this order to key
// bytes 0-3, 4-7, 8-11 and 12-15. Each entry must therefore be at most 252 to stay inside a
// 256-byte table.
const int kRsaKeyTablePiecePositions[4] = {13, 86, 151, 228};

namespace {

// The largest RSA block of the key settings (2048 bits).
const int kMaxRsaBytes = 256;
// PKCS #1 v1.5 padding takes at least 11 bytes of a block.
const int kPkcs1Overhead = 11;

struct TBignumFree {
  void operator()(BIGNUM* n) const { BN_free(n); }
};
struct TParamBuildFree {
  void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
struct TParamFree {
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
struct TKeyContextFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct TCipherContextFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using BignumPtr = std::unique_ptr<BIGNUM, TBignumFree>;
using KeyContextPtr = std::unique_ptr<EVP_PKEY_CTX, TKeyContextFree>;

// BN_bin2bn reads the bytes as a big-endian unsigned number and gives null on failure, which
// NewRsaPublicKey checks.
BignumPtr ToBignum(const TKeyBytes& bytes) {
  return BignumPtr(BN_bin2bn(bytes.data, bytes.size, nullptr));
}

// A context for one operation of key with PKCS #1 v1.5 padding, set up by
// init; null on failure.
KeyContextPtr PaddedContext(EVP_PKEY* key, int (*init)(EVP_PKEY_CTX*)) {
  if (key == nullptr) {
    return nullptr;
  }
  KeyContextPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  // init sets the operation (encrypt or verify-recover) before the padding can be set. If any step
  // fails, the function returns null and the unique_ptr frees the context.
  if (context == nullptr || init(context.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0) {
    return nullptr;
  }
  return context;
}

int Aes128Block(const unsigned char* key, const unsigned char* in, unsigned char* out,
                int encrypt) {
  std::unique_ptr<EVP_CIPHER_CTX, TCipherContextFree> context(EVP_CIPHER_CTX_new());
  unsigned char result[kAesBlockBytes];
  int length = 0;
  // With padding off, exactly one 16-byte block goes in and one must come out, so length is
  // checked against 16 and no final call is needed.
  bool done = context != nullptr &&
              EVP_CipherInit_ex2(context.get(), EVP_aes_128_ecb(), key, nullptr, encrypt,
                                 nullptr) == 1 &&
              EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
              EVP_CipherUpdate(context.get(), result, &length, in, kAesBlockBytes) == 1 &&
              length == kAesBlockBytes;
  // Writing through result leaves out untouched on failure and lets in and out share memory.
  if (done) {
    memcpy(out, result, kAesBlockBytes);
  }
  OPENSSL_cleanse(result, sizeof result);
  return done ? 0 : -1;
}

// The key of DecodeRsaKey and encodeRsaKey.
void GatherTableKey(const unsigned char* table, unsigned char* key) {
  for (int piece = 0; piece < 4; ++piece) {
    memcpy(key + 4 * piece, table + kRsaKeyTablePiecePositions[piece], 4);
  }
}

int TableKeyBlock(unsigned char* block, const unsigned char* table, int encrypt) {
  unsigned char key[kAes128KeyBytes];
  GatherTableKey(table, key);
  int result = Aes128Block(key, block, block, encrypt);
  OPENSSL_cleanse(key, sizeof key);
  return result;
}

int PasswordBlock(const unsigned char* in, unsigned char* out, const unsigned char* key,
                  int encrypt) {
  unsigned char first[kAesBlockBytes];
  if (Aes128Block(key, in, first, encrypt) != 0) {
    return -1;
  }
  // first was computed into a temporary before out is written, so an overlapping in is not
  // spoiled. memmove keeps the copy of bytes 16-39 defined when in and out are the same buffer.
  memmove(out + kAesBlockBytes, in + kAesBlockBytes, kPasswordBlockBytes - kAesBlockBytes);
  memcpy(out, first, kAesBlockBytes);
  OPENSSL_cleanse(first, sizeof first);
  return 0;
}

}  // namespace

EVP_PKEY* NewRsaPublicKey(const TKeyBytes& modulus, const TKeyBytes& publicExponent) {
  BignumPtr n = ToBignum(modulus);
  BignumPtr e = ToBignum(publicExponent);
  std::unique_ptr<OSSL_PARAM_BLD, TParamBuildFree> build(OSSL_PARAM_BLD_new());
  // Both numbers go into a parameter builder as the n and e of an RSA key. A failure at any step
  // returns null, with everything freed by the unique_ptrs.
  if (n == nullptr || e == nullptr || build == nullptr ||
      OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
      OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1) {
    return nullptr;
  }
  std::unique_ptr<OSSL_PARAM, TParamFree> params(OSSL_PARAM_BLD_to_param(build.get()));
  KeyContextPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* key = nullptr;
  // EVP_PKEY_PUBLIC_KEY builds only the public half. key is freed on failure in case fromdata left
  // one, since EVP_PKEY_free accepts null.
  if (params == nullptr || context == nullptr || EVP_PKEY_fromdata_init(context.get()) != 1 ||
      EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
    EVP_PKEY_free(key);
    return nullptr;
  }
  return key;
}

int FreeTheRsaKey(EVP_PKEY* key) {
  EVP_PKEY_free(key);
  return 0;
}

int RsaPublicEncrypt(EVP_PKEY* key, const unsigned char* in, int inLength, unsigned char* out) {
  KeyContextPtr context = PaddedContext(key, EVP_PKEY_encrypt_init);
  // Example: a 2048-bit key has size 256, so inLength may be 0 to 245. The 11 bytes are the
  // minimum PKCS #1 v1.5 overhead.
  if (context == nullptr || in == nullptr || out == nullptr || inLength < 0 ||
      inLength > EVP_PKEY_get_size(key) - kPkcs1Overhead) {
    return -1;
  }
  // length starts as the capacity of out (the key size) and comes back as the number of bytes
  // written.
  size_t length = static_cast<size_t>(EVP_PKEY_get_size(key));
  if (EVP_PKEY_encrypt(context.get(), out, &length, in, static_cast<size_t>(inLength)) != 1 ||
      length == 0) {
    return -1;
  }
  return static_cast<int>(length);
}

int RsaPublicDecrypt(EVP_PKEY* key, const unsigned char* in, int inLength, unsigned char* out) {
  KeyContextPtr context = PaddedContext(key, EVP_PKEY_verify_recover_init);
  // verify_recover undoes what the private half signed, so the input must be exactly one key-sized
  // block. It must also be at most 256 bytes to fit the local buffer.
  if (context == nullptr || in == nullptr || out == nullptr ||
      inLength != EVP_PKEY_get_size(key) || inLength > kMaxRsaBytes) {
    return -1;
  }
  // The recovery writes up to a whole block, whatever the caller holds.
  unsigned char block[kMaxRsaBytes];
  size_t length = sizeof block;
  int result = -1;
  // Example: for a 1024-bit key, inLength is 128 and at most 117 recovered bytes are accepted,
  // which keeps the copy within what out is promised to hold.
  if (EVP_PKEY_verify_recover(context.get(), block, &length, in, static_cast<size_t>(inLength)) ==
          1 &&
      length > 0 && length <= static_cast<size_t>(inLength - kPkcs1Overhead)) {
    memcpy(out, block, length);
    result = static_cast<int>(length);
  }
  OPENSSL_cleanse(block, sizeof block);
  return result;
}

int Aes128EncryptBlock(const unsigned char* key, const unsigned char* in, unsigned char* out) {
  return Aes128Block(key, in, out, 1);
}

int Aes128DecryptBlock(const unsigned char* key, const unsigned char* in, unsigned char* out) {
  return Aes128Block(key, in, out, 0);
}

int DecodeRsaKey(unsigned char* block, const unsigned char* table) {
  return TableKeyBlock(block, table, 0);
}

int encodeRsaKey(unsigned char* block, const unsigned char* table) {
  return TableKeyBlock(block, table, 1);
}

int EncodeDataUsingAesKey(const unsigned char* in, unsigned char* out, const unsigned char* key) {
  return PasswordBlock(in, out, key, 1);
}

int DecodeDataUsingAesKey(const unsigned char* in, unsigned char* out, const unsigned char* key) {
  return PasswordBlock(in, out, key, 0);
}

void ChangeCharArrayOrder(unsigned char* buffer, int length) {
  // Example: length 5 swaps bytes 0 and 4, then 1 and 3; the middle byte stays where it is.
  for (int front = 0, back = length - 1; front < back; ++front, --back) {
    unsigned char byte = buffer[front];
    buffer[front] = buffer[back];
    buffer[back] = byte;
  }
}
