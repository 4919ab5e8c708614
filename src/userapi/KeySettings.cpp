#include "userapi/KeySettings.h"

namespace {

// One byte array per setting, named as in the settings file; the build
// checked their sizes against the ranges the wire formats allow.
#define QDXC_KEY_SETTING(name, ...) const unsigned char name[] = {__VA_ARGS__};
#include "userapi/KeySettings.inc"
#undef QDXC_KEY_SETTING

static_assert(sizeof handshake_rsa_modulus == kHandshakeRsaBytes, "RSA-1024 handshake key");
static_assert(sizeof collect_rsa_modulus == kCollectRsaBytes, "RSA-2048 collect-data key");
static_assert(sizeof collect_aes_key == kAes128KeyBytes, "AES-128 collect-data key");
static_assert(sizeof password_key_piece == kPasswordKeyPieceBytes, "8-byte piece");

template <int N>
constexpr TKeyBytes Bytes(const unsigned char (&bytes)[N]) {
  return TKeyBytes{bytes, N};
}

}  // namespace

const TKeySettings g_KeySettings = {
    Bytes(handshake_rsa_modulus), Bytes(handshake_rsa_public_exponent),
    Bytes(collect_rsa_modulus),   Bytes(collect_rsa_public_exponent),
    Bytes(collect_aes_key),       Bytes(password_key_piece),
};
