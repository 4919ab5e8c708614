// The handshake RSA key (1024 bits) of the API handshake. The library holds
// its public half only: it recovers the key that the front encrypted with
// the private half, and encrypts it back for the front.
#ifndef QDXC_USERAPI_KVQINTERNALAUTHKEY_H
#define QDXC_USERAPI_KVQINTERNALAUTHKEY_H

#include <openssl/evp.h>

// A new public key object of the handshake key into *key (free it with
// FreeTheRsaKey); 0, or -1 with *key null. One key serves every version
// text; the text is not consulted.
int getTheInternelAuthRsaKey(EVP_PKEY** key, const char* version);

// The front's handshake data (one 128-byte block that the private half
// signed) recovered into out, which holds 128 bytes; *outLength set. 0, or
// -1 for a block of another length, a bad padding or an empty result.
int ApidecryptFrontShakeHandData(const unsigned char* in, int inLength, unsigned char* out,
                                 int* outLength, const char* version);
// inLength bytes (at most 117) encrypted for the front into out, which holds
// 128 bytes; *outLength set. 0, or -1.
int ApiEncryptFrontShakeHandData(const unsigned char* in, int inLength, unsigned char* out,
                                 int* outLength, const char* version);

#endif
