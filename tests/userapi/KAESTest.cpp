/*
 * Checks KAES and PasswordEncrypt against OpenSSL's AES. Published vectors and random keys pin
 * Cipher and InvCipher. Refused key sizes must leave the object without a key and every output
 * untouched. AESAuth is checked as the enciphered block mapped byte by byte through AuthCharacter.
 * PasswordEncrypt is rebuilt from its parts: the first 16 password bytes enciphered under a key
 * joined from the key text and the compiled-in password key piece, then a terminator or the plain
 * tail.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/HexBytes.h"
#include "userapi/KAES.h"
#include "userapi/KeySettings.h"
#include "userapi/PasswordEncrypt.h"

namespace {

using Bytes = std::vector<unsigned char>;

const char* AsKey(const Bytes& key) { return reinterpret_cast<const char*>(key.data()); }

// The same block through OpenSSL's AES in ECB mode, key size from the key.
Bytes OpenSslBlock(const Bytes& key, const unsigned char* in, bool encrypt) {
  // Any size other than 16 or 24 takes AES-256; every caller here passes 16, 24 or 32, so the
  // cipher always matches the key length.
  const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_ecb()
                             : key.size() == 24 ? EVP_aes_192_ecb()
                                                : EVP_aes_256_ecb();
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  Bytes out(16);
  int length = 0;
  // Padding is off and exactly one 16-byte block goes in, so Update alone yields all 16 output
  // bytes and no Final call is needed.
  EXPECT_EQ(EVP_CipherInit_ex2(context, cipher, key.data(), nullptr, encrypt ? 1 : 0, nullptr), 1);
  EVP_CIPHER_CTX_set_padding(context, 0);
  EXPECT_EQ(EVP_CipherUpdate(context, out.data(), &length, in, 16), 1);
  EXPECT_EQ(length, 16);
  EVP_CIPHER_CTX_free(context);
  return out;
}

// FIPS-197 Appendix C: one plaintext under 128-, 192- and 256-bit keys.
struct TVector {
  const char* key;
  const char* cipher;
};
const TVector kAppendixC[] = {
    {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "8ea2b7ca516745bfeafc49904b496089"},
};
const char kAppendixCPlain[] = "00112233445566778899aabbccddeeff";

TEST(KAESTest, AppendixCVectorsEncipherAndDecipher) {
  const Bytes plain = FromHex(kAppendixCPlain);
  for (const TVector& vector : kAppendixC) {
    const Bytes key = FromHex(vector.key);
    const Bytes cipher = FromHex(vector.cipher);
    KAES aes(static_cast<int>(key.size()), AsKey(key));
    Bytes out(16);
    ASSERT_TRUE(aes.Cipher(plain.data(), out.data())) << vector.key;
    EXPECT_EQ(out, cipher) << vector.key;
    ASSERT_TRUE(aes.InvCipher(cipher.data(), out.data()));
    EXPECT_EQ(out, plain) << vector.key;
    // In place.
    Bytes block = plain;
    // Same pointer for input and output: Cipher must not read input bytes it has already
    // overwritten.
    aes.Cipher(block.data(), block.data());
    EXPECT_EQ(block, cipher);
  }
}

TEST(KAESTest, RandomKeysAndBlocksAgreeWithOpenSsl) {
  std::mt19937 random(20);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int keySize : {16, 24, 32}) {
    for (int round = 0; round < 1000; ++round) {
      Bytes key(static_cast<size_t>(keySize));
      Bytes block(16);
      for (auto& b : key) b = static_cast<unsigned char>(byte(random));
      for (auto& b : block) b = static_cast<unsigned char>(byte(random));
      KAES aes;
      ASSERT_TRUE(aes.Reset(keySize, AsKey(key)));
      Bytes out(16);
      aes.Cipher(block.data(), out.data());
      ASSERT_EQ(out, OpenSslBlock(key, block.data(), true)) << keySize << " round " << round;
      // InvCipher is applied to the random block itself, not to the cipher text, so it is compared
      // with OpenSSL's raw decryption of that same block.
      aes.InvCipher(block.data(), out.data());
      ASSERT_EQ(out, OpenSslBlock(key, block.data(), false)) << keySize << " round " << round;
    }
  }
}

TEST(KAESTest, OtherKeySizesAreRefused) {
  const Bytes key(64, 0x5A);
  const Bytes block(16, 0x11);
  for (int size : {-1, 0, 1, 8, 15, 17, 20, 23, 25, 31, 33, 48, 64}) {
    // Starts with a valid 16-byte key, so the checks below show that a refused Reset also drops
    // the key already held.
    KAES aes(16, AsKey(key));
    EXPECT_FALSE(aes.Reset(size, AsKey(key))) << size;
    EXPECT_FALSE(aes.HasKey()) << size;
    // One byte more than a block: none of the three refused calls may write anywhere in it,
    // terminator slot included.
    Bytes out(17, 0xEE);
    EXPECT_FALSE(aes.Cipher(block.data(), out.data())) << size;
    EXPECT_FALSE(aes.InvCipher(block.data(), out.data())) << size;
    EXPECT_FALSE(aes.AESAuth(block.data(), out.data())) << size;
    EXPECT_EQ(out, Bytes(17, 0xEE)) << size;
    KAES constructed(size, AsKey(key));
    EXPECT_FALSE(constructed.HasKey()) << size;
  }
  KAES none;
  Bytes out(16, 0xEE);
  EXPECT_FALSE(none.Cipher(block.data(), out.data()));
  EXPECT_EQ(out, Bytes(16, 0xEE));
  // A valid size with a null key pointer is refused too.
  EXPECT_FALSE(none.Reset(16, nullptr));
}

TEST(KAESTest, AuthCharacterTable) {
  // The rows fit the value taken modulo 62 and indexed into digits, then lower-case, then
  // upper-case letters: 62 wraps to '0', 123 = 62 + 61 gives 'Z', and 255 = 4 × 62 + 7 gives '7'.
  const struct {
    int value;
    char character;
  } table[] = {{0, '0'},  {9, '9'},  {10, 'a'}, {35, 'z'},  {36, 'A'},
               {61, 'Z'}, {62, '0'}, {123, 'Z'}, {124, '0'}, {255, '7'}};
  for (const auto& row : table) {
    EXPECT_EQ(KAES::AuthCharacter(static_cast<unsigned char>(row.value)), row.character)
        << row.value;
  }
}

TEST(KAESTest, AuthAnswerOfAppendixCBlock) {
  const Bytes key = FromHex(kAppendixC[0].key);
  const Bytes plain = FromHex(kAppendixCPlain);
  KAES aes(16, AsKey(key));
  // Eighteen bytes of 0xEE: the 16 characters and the terminator fill out[0] to out[16], and
  // out[17] must stay 0xEE, so AESAuth writes exactly 17 bytes.
  unsigned char out[18];
  memset(out, 0xEE, sizeof out);
  ASSERT_TRUE(aes.AESAuth(plain.data(), out));
  EXPECT_STREQ(reinterpret_cast<const char*>(out), "HaCuIZ4MujX4OUbs");
  EXPECT_EQ(out[17], 0xEE);
}

TEST(KAESTest, EveryAuthAnswerIsSixteenLettersOrDigits) {
  std::mt19937 random(62);
  std::uniform_int_distribution<int> byte(0, 255);
  Bytes key(16);
  for (auto& b : key) b = static_cast<unsigned char>(byte(random));
  KAES aes(16, AsKey(key));
  for (int round = 0; round < 1000; ++round) {
    Bytes block(16);
    for (auto& b : block) b = static_cast<unsigned char>(byte(random));
    unsigned char answer[17];
    ASSERT_TRUE(aes.AESAuth(block.data(), answer));
    ASSERT_EQ(answer[16], '\0');
    // AESAuth is expected to equal AES-128 encryption of the block followed by AuthCharacter on
    // each of the 16 cipher bytes.
    const Bytes cipher = OpenSslBlock(key, block.data(), true);
    for (int i = 0; i < 16; ++i) {
      // isalnum depends on the locale; the bound below 0x80 keeps the check to ASCII letters and
      // digits.
      ASSERT_TRUE(isalnum(answer[i]) && answer[i] < 0x80) << round;
      ASSERT_EQ(answer[i], KAES::AuthCharacter(cipher[i])) << round;
    }
  }
}

// PasswordEncrypt against OpenSSL with the key it is documented to join.
class PasswordEncryptTest : public ::testing::Test {
 protected:
  // The first eight bytes of the key text, zero-filled when shorter, then the eight-byte password
  // key piece: "abc" gives a, b, c and five zeros, and "K3y-Text-Long" is cut to "K3y-Text".
  static Bytes JoinedKey(const std::string& keyText) {
    Bytes key(16, 0);
    memcpy(key.data(), keyText.data(), std::min<size_t>(keyText.size(), 8));
    memcpy(key.data() + 8, g_KeySettings.passwordKeyPiece.data, 8);
    return key;
  }
  // The text in a heap block of exactly its size, so that a read past its
  // terminator is an ASan report.
  static std::vector<unsigned char> Exact(const std::string& text) {
    return std::vector<unsigned char>(text.c_str(), text.c_str() + text.size() + 1);
  }
};

TEST_F(PasswordEncryptTest, CipherBlockTerminatorAndPlainTail) {
  const std::string passwords[] = {"",
                                   "secret",
                                   "0123456789abcdef",
                                   "0123456789abcdefg",
                                   "0123456789abcdefWXYZ",
                                   "0123456789abcdef0123456789ABCDEFGHIJKLMN",
                                   "0123456789abcdef0123456789ABCDEFGHIJKLMNopqrs"};
  for (const std::string& keyText : {std::string(""), std::string("abc"), std::string("K3y-Text-Long")}) {
    const Bytes key = JoinedKey(keyText);
    for (const std::string& password : passwords) {
      std::vector<unsigned char> input = Exact(password);
      std::vector<char> keyInput(keyText.c_str(), keyText.c_str() + keyText.size() + 1);
      // 48 bytes marked 0xEE, so the test sees which bytes PasswordEncrypt writes and which it
      // leaves.
      Bytes out(48, 0xEE);
      PasswordEncrypt(input.data(), out.data(), keyInput.data());

      Bytes block(16, 0);
      memcpy(block.data(), password.data(), std::min<size_t>(password.size(), 16));
      EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), OpenSslBlock(key, block.data(), true))
          << keyText << " / " << password;
      Bytes after(out.begin() + 16, out.end());
      Bytes expected(32, 0xEE);
      // Up to 16 characters, only the block and one zero byte are written. Longer passwords get
      // characters 16 to 39 after the block, zero-filled to 24 bytes, and the last 8 bytes are
      // left untouched. The 17-character password leaves 'g' and 23 zeros, and the 45-character
      // one loses its last five characters.
      if (password.size() <= 16) {
        expected[0] = '\0';
      } else {
        std::string tail = password.substr(16, 24);
        std::fill(expected.begin(), expected.begin() + 24, 0);
        std::copy(tail.begin(), tail.end(), expected.begin());
      }
      EXPECT_EQ(after, expected) << keyText << " / " << password;
    }
  }
}

TEST_F(PasswordEncryptTest, NumberFormIsEightUpperCaseHexDigits) {
  const std::vector<unsigned char> password = Exact("secret");
  // The number is written as eight upper-case hexadecimal digits of its 32-bit pattern, so -1
  // reads FFFFFFFF; passing that text as the key string must give the same 17 bytes.
  const struct {
    int number;
    const char* text;
  } table[] = {{0, "00000000"}, {0x1A2B, "00001A2B"}, {0x7FFFFFFF, "7FFFFFFF"}, {-1, "FFFFFFFF"}};
  for (const auto& row : table) {
    Bytes byNumber(17, 0xEE);
    Bytes byText(17, 0xEE);
    PasswordEncrypt(password.data(), byNumber.data(), row.number);
    PasswordEncrypt(password.data(), byText.data(), row.text);
    EXPECT_EQ(byNumber, byText) << row.text;
    Bytes block(16, 0);
    memcpy(block.data(), "secret", 6);
    EXPECT_EQ(Bytes(byNumber.begin(), byNumber.begin() + 16),
              OpenSslBlock(JoinedKey(row.text), block.data(), true))
        << row.text;
  }
}

}  // namespace
