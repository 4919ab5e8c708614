// The collect-data RSA public key (2048 bits), which encrypts the client
// system-information text for the front that holds its private half.
#ifndef QDXC_USERAPI_DATACOLLECTKEY_H
#define QDXC_USERAPI_DATACOLLECTKEY_H

#include <openssl/evp.h>

// A new public key object of the collect-data key into *key (free it with
// FreeTheRsaKey); 0, or -1 with *key null. The number is not consulted.
int getTheRsaKey(EVP_PKEY** key, int);

// inLength bytes (at most 245) encrypted with PKCS #1 v1.5 padding into out,
// which holds 256 bytes; *outLength set to 256. 0, or -1.
int RSA_EncodeCollectData(const unsigned char* in, unsigned inLength, unsigned char* out,
                          unsigned* outLength, int number);

#endif
