// The building blocks of the key routines on OpenSSL: RSA public-key objects
// made from big-endian byte strings, single-block RSA operations with
// PKCS #1 v1.5 padding, single AES-128 blocks in ECB mode, and the password
// block of the login and the password-carrying requests.
#ifndef QDXC_USERAPI_BASEENCRYPTMETHOD_H
#define QDXC_USERAPI_BASEENCRYPTMETHOD_H

#include <openssl/evp.h>

#include "userapi/KeySettings.h"

// Bytes of a password field that the password block covers: the first 16
// enciphered, the next 24 copied.
constexpr int kPasswordBlockBytes = 40;
constexpr int kAesBlockBytes = 16;

// Positions in a 256-byte table of the four 4-byte pieces that make the key
// of DecodeRsaKey and encodeRsaKey.
extern const int kRsaKeyTablePiecePositions[4];

// A new RSA public key with modulus and public exponent; null on failure.
EVP_PKEY* NewRsaPublicKey(const TKeyBytes& modulus, const TKeyBytes& publicExponent);
// Frees a key of the key getters (null is fine); returns 0.
int FreeTheRsaKey(EVP_PKEY* key);

// RSA with PKCS #1 v1.5 padding on one block, the public half only.
// Encrypt: inLength up to the key size less 11; out holds the key size.
// Decrypt (recovering what the private half signed, a type-1 block): inLength
// exactly the key size; out holds the key size less 11. Both give the number
// of bytes written, or -1 (no key, wrong length, bad padding, empty result).
int RsaPublicEncrypt(EVP_PKEY* key, const unsigned char* in, int inLength, unsigned char* out);
int RsaPublicDecrypt(EVP_PKEY* key, const unsigned char* in, int inLength, unsigned char* out);

// One AES-128 block in ECB mode from in to out (they may be the same); 0, or
// -1 with out untouched.
int Aes128EncryptBlock(const unsigned char* key, const unsigned char* in, unsigned char* out);
int Aes128DecryptBlock(const unsigned char* key, const unsigned char* in, unsigned char* out);

// Deciphers (encodeRsaKey: enciphers) the first 16 bytes of block in place
// with the AES-128 key gathered from the 256-byte table; 0, or -1 when the
// cipher cannot be set up (block untouched).
int DecodeRsaKey(unsigned char* block, const unsigned char* table);
int encodeRsaKey(unsigned char* block, const unsigned char* table);

// The password block: the 40 bytes of in copied to out with bytes 0-15
// enciphered (DecodeDataUsingAesKey: deciphered) under the 16-byte key. in
// and out may be the same. 0, or -1 with out untouched.
int EncodeDataUsingAesKey(const unsigned char* in, unsigned char* out, const unsigned char* key);
int DecodeDataUsingAesKey(const unsigned char* in, unsigned char* out, const unsigned char* key);

// Reverses the first length bytes of buffer in place; a length below 2
// changes nothing.
void ChangeCharArrayOrder(unsigned char* buffer, int length);

#endif
