// The collect-data AES-128 key, which enciphers the first block of the
// client system-information record and deciphers it where a record is
// inspected.
#ifndef QDXC_USERAPI_DATACOLLECTAESKEY_H
#define QDXC_USERAPI_DATACOLLECTAESKEY_H

// Writes the 16 key bytes.
void Get128BitsAesKey(unsigned char* key);

// The first 16 bytes of block enciphered (deciphered) in place; the rest is
// untouched. 0, or -1 with the block untouched.
int AES_EncodeCollectData(unsigned char* block);
int AES_DecodeCollectData(unsigned char* block);

#endif
