// The keys the library is built with: a build setting (the file that the
// CMake variable QDXC_KEY_SETTINGS names), holding the public halves of the
// two RSA keys, the collect-data AES key and the fixed piece of the
// password-encrypt key. No private RSA component is ever part of it.
#ifndef QDXC_USERAPI_KEYSETTINGS_H
#define QDXC_USERAPI_KEYSETTINGS_H

// Bytes of the handshake RSA modulus (1024 bits) and of the collect-data
// RSA modulus (2048 bits): the size of every block of those keys.
constexpr int kHandshakeRsaBytes = 128;
constexpr int kCollectRsaBytes = 256;
constexpr int kAes128KeyBytes = 16;
constexpr int kPasswordKeyPieceBytes = 8;

// A big-endian byte string.
struct TKeyBytes {
  const unsigned char* data;
  int size;
};

struct TKeySettings {
  TKeyBytes handshakeRsaModulus;
  TKeyBytes handshakeRsaPublicExponent;
  TKeyBytes collectRsaModulus;
  TKeyBytes collectRsaPublicExponent;
  TKeyBytes collectAesKey;
  TKeyBytes passwordKeyPiece;
};

extern const TKeySettings g_KeySettings;

#endif
