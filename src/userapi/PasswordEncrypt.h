// Enciphers a password with KAES under a key joined from a key text and the
// fixed piece of the key settings.
#ifndef QDXC_USERAPI_PASSWORDENCRYPT_H
#define QDXC_USERAPI_PASSWORDENCRYPT_H

// The AES-128 key is the key text's first 8 bytes (fewer when it ends
// sooner, zero-padded) and the 8-byte piece. The password's first 16 bytes
// (zero-padded when it ends sooner) are enciphered into out bytes 0-15 and
// out byte 16 is a terminator. A password longer than 16 characters then
// has its characters 17 to 40 copied from out byte 16 on, zero-filled to
// byte 40. out holds 17 bytes, 40 for a password of more than 16
// characters. Neither text is read past its terminator.
void PasswordEncrypt(const unsigned char* password, unsigned char* out, const char* keyText);
// The same with the key text "%08X" of the number.
void PasswordEncrypt(const unsigned char* password, unsigned char* out, int keyNumber);

#endif
