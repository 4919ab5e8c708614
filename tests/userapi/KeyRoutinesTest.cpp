/*
 * Checks the user API library's key routines against OpenSSL, the key settings file and the test
 * key files. The compiled-in key settings must equal the file's values. The AES routines encipher
 * only the first 16 bytes of a field and leave the rest plain. The handshake routines must
 * round-trip with the front's side and refuse every malformed block without touching their
 * outputs. The built library is scanned to show that it holds the public modulus but no private
 * key part.
 */
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/HexBytes.h"
#include "support/TestKeys.h"
#include "userapi/KeySettings.h"
#include "userapi/baseEncryptMethod.h"
#include "userapi/dataCollectAesKey.h"
#include "userapi/dataCollectKey.h"
#include "userapi/kvqInternalAuthKey.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The version string that the handshake and internal-auth routines take; every call here passes
// this one.
const char kVersion[] = "API_20171207_V1";

Bytes Range(const Bytes& bytes, size_t from, size_t to) {
  return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
}

Bytes Aes128Ecb(const Bytes& key, const Bytes& block) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  Bytes out(16);
  int length = 0;
  // Padding is off and there is a single 16-byte block, so EncryptUpdate writes the whole block
  // and no Final is needed.
  EVP_EncryptInit_ex2(context, EVP_aes_128_ecb(), key.data(), nullptr, nullptr);
  EVP_CIPHER_CTX_set_padding(context, 0);
  EVP_EncryptUpdate(context, out.data(), &length, block.data(), 16);
  EVP_CIPHER_CTX_free(context);
  return out;
}

Bytes Pattern(size_t size, unsigned char first) {
  Bytes bytes(size);
  // Byte i is first + 7i modulo 256, so Pattern(3, 3) is 3, 10, 17; 7 is odd, so up to 256 bytes
  // are all different and a shifted copy shows as a mismatch.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(first + 7 * i);
  return bytes;
}

// The library was built from the key settings file the tests name.
TEST(KeySettingsTest, BuiltFromTheSettingsFile) {
  const struct {
    const char* name;
    const TKeyBytes& bytes;
  } settings[] = {
      {"handshake_rsa_modulus", g_KeySettings.handshakeRsaModulus},
      {"handshake_rsa_public_exponent", g_KeySettings.handshakeRsaPublicExponent},
      {"collect_rsa_modulus", g_KeySettings.collectRsaModulus},
      {"collect_rsa_public_exponent", g_KeySettings.collectRsaPublicExponent},
      {"collect_aes_key", g_KeySettings.collectAesKey},
      {"password_key_piece", g_KeySettings.passwordKeyPiece},
  };
  for (const auto& setting : settings) {
    const Bytes fromFile = KeySettingFromFile(setting.name);
    // An empty read fails here first, so a setting missing from the file cannot pass by comparing
    // equal to empty bytes.
    ASSERT_FALSE(fromFile.empty()) << setting.name;
    EXPECT_EQ(Bytes(setting.bytes.data, setting.bytes.data + setting.bytes.size), fromFile)
        << setting.name;
  }
  Bytes aesKey(16);
  Get128BitsAesKey(aesKey.data());
  EXPECT_EQ(aesKey, KeySettingFromFile("collect_aes_key"));
}

TEST(PasswordBlockTest, ZeroKeyAndShortPassword) {
  const Bytes key(16, 0);
  Bytes field(41, 0);
  memcpy(field.data(), "secret", 6);
  // Bytes 16 to 39 become 0x90 to 0xA7, which are not text, so the check below shows they are
  // copied verbatim rather than enciphered or zero-filled.
  for (size_t i = 16; i < 40; ++i) field[i] = static_cast<unsigned char>(0x80 + i);
  // Byte 40 lies past the 40-byte field, and neither routine may write it.
  field[40] = 0x5A;
  Bytes out(41, 0xEE);
  ASSERT_EQ(EncodeDataUsingAesKey(field.data(), out.data(), key.data()), 0);
  EXPECT_EQ(Range(out, 0, 16), FromHex("a77b30849436af32dbc0f21d7e64abdb"));
  EXPECT_EQ(Range(out, 16, 40), Range(field, 16, 40));
  EXPECT_EQ(out[40], 0xEE);

  Bytes back(41, 0xEE);
  ASSERT_EQ(DecodeDataUsingAesKey(out.data(), back.data(), key.data()), 0);
  EXPECT_EQ(Range(back, 0, 40), Range(field, 0, 40));
  EXPECT_EQ(back[40], 0xEE);
}

TEST(PasswordBlockTest, LongTextKeepsCharacters17To40PlainAndWorksInPlace) {
  const Bytes key = Pattern(16, 3);
  const std::string password = "0123456789abcdefGHIJKLMNOPQRSTUVWXYZ!@#$";  // 40 characters
  Bytes field(password.begin(), password.end());
  Bytes expected = field;
  const Bytes head = Aes128Ecb(key, Range(field, 0, 16));
  std::copy(head.begin(), head.end(), expected.begin());
  // Same buffer for input and output; the expected field is the first block enciphered by OpenSSL
  // followed by characters 17 to 40 as they were.
  ASSERT_EQ(EncodeDataUsingAesKey(field.data(), field.data(), key.data()), 0);
  EXPECT_EQ(field, expected);
  ASSERT_EQ(DecodeDataUsingAesKey(field.data(), field.data(), key.data()), 0);
  EXPECT_EQ(field, Bytes(password.begin(), password.end()));
}

TEST(ChangeCharArrayOrderTest, EdgeCases) {
  // Each row reverses the first length bytes in place: 5 turns "abcde" into "edcba" and leaves
  // "fg", while 0, 1 and -1 change nothing.
  const struct {
    int length;
    const char* after;
  } table[] = {{-1, "abcdefg"}, {0, "abcdefg"}, {1, "abcdefg"}, {2, "bacdefg"},
               {5, "edcbafg"},  {6, "fedcbag"}, {7, "gfedcba"}};
  for (const auto& row : table) {
    unsigned char buffer[] = "abcdefg";
    ChangeCharArrayOrder(buffer, row.length);
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), row.after) << row.length;
  }
}

// A table whose four key pieces are the FIPS-197 C.1 key: the component
// block holding the C.1 cipher text deciphers to the C.1 plain text.
TEST(RsaKeyBlockTest, TablePiecesMakeTheKey) {
  // 0xC3 everywhere else, so only the bytes at the four piece positions can carry the key.
  Bytes table(256, 0xC3);
  const Bytes key = FromHex("000102030405060708090a0b0c0d0e0f");
  // Piece p takes key bytes 4p to 4p + 3, so the four positions together hold all 16 key bytes in
  // order.
  for (int piece = 0; piece < 4; ++piece) {
    std::copy(key.begin() + 4 * piece, key.begin() + 4 * piece + 4,
              table.begin() + kRsaKeyTablePiecePositions[piece]);
  }
  Bytes block = FromHex("69c4e0d86a7b0430d8cdb78070b4c55a");
  // A 64-byte component block: the 16-byte cipher text and a 48-byte tail that DecodeRsaKey must
  // leave alone.
  const Bytes tail = Pattern(48, 1);
  block.insert(block.end(), tail.begin(), tail.end());
  const Bytes stored = block;

  ASSERT_EQ(DecodeRsaKey(block.data(), table.data()), 0);
  EXPECT_EQ(Range(block, 0, 16), FromHex("00112233445566778899aabbccddeeff"));
  EXPECT_EQ(Range(block, 16, 64), tail);
  ASSERT_EQ(encodeRsaKey(block.data(), table.data()), 0);
  EXPECT_EQ(block, stored);

  // Any other table byte at a piece position gives another key.
  table[static_cast<size_t>(kRsaKeyTablePiecePositions[3]) + 3] ^= 1;
  ASSERT_EQ(DecodeRsaKey(block.data(), table.data()), 0);
  EXPECT_NE(Range(block, 0, 16), FromHex("00112233445566778899aabbccddeeff"));
}

TEST(CollectDataAesTest, EnciphersFirstBlockOnlyAndRestores) {
  Bytes key(16);
  Get128BitsAesKey(key.data());
  const Bytes record = Pattern(40, 9);
  Bytes block = record;
  // Only the first 16 bytes are enciphered, under the key Get128BitsAesKey gives; bytes 16 to 39
  // stay as they were.
  ASSERT_EQ(AES_EncodeCollectData(block.data()), 0);
  EXPECT_EQ(Range(block, 0, 16), Aes128Ecb(key, Range(record, 0, 16)));
  EXPECT_EQ(Range(block, 16, 40), Range(record, 16, 40));
  ASSERT_EQ(AES_DecodeCollectData(block.data()), 0);
  EXPECT_EQ(block, record);
}

// The key objects carry the public halves of the key set the test front
// holds, and nothing private.
TEST(RsaKeyObjectTest, PublicHalvesOfTheTestKeys) {
  // Each getter is paired with the private key file of the same key and its size in bits: 1024 for
  // the handshake key and 2048 for the collect key.
  const struct {
    const char* file;
    int bits;
    int (*get)(EVP_PKEY**);
  } keys[] = {
      {kHandshakePrivateKeyFile, 1024,
       [](EVP_PKEY** key) { return getTheInternelAuthRsaKey(key, kVersion); }},
      {kCollectPrivateKeyFile, 2048, [](EVP_PKEY** key) { return getTheRsaKey(key, 0); }},
  };
  for (const auto& row : keys) {
    EvpKeyPtr privateKey = LoadTestPrivateKey(row.file);
    ASSERT_NE(privateKey, nullptr) << TestKeyPath(row.file);
    EVP_PKEY* key = nullptr;
    ASSERT_EQ(row.get(&key), 0);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(EVP_PKEY_get_bits(key), row.bits);
    // EVP_PKEY_eq compares public components, so the library's key must match the public half of
    // the private key file.
    EXPECT_EQ(EVP_PKEY_eq(key, privateKey.get()), 1) << row.file;
    BIGNUM* d = nullptr;
    // Reading the private exponent must fail, which shows the object carries no private part.
    EXPECT_EQ(EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_D, &d), 0);
    BN_free(d);
    EXPECT_EQ(FreeTheRsaKey(key), 0);
  }
}

TEST(HandshakeCryptTest, FrontToLibraryAndBack) {
  // 117 is the longest message that PKCS#1 v1.5 padding fits in a 1024-bit block: 128 − 11 bytes.
  for (size_t size : {1u, 16u, 32u, 117u}) {
    const Bytes key = Pattern(size, static_cast<unsigned char>(size));
    Bytes fromFront(301, 0);
    int frontLength = 0;
    ASSERT_EQ(FrontEncryptRcvedApiShakeHandData(key.data(), static_cast<int>(size),
                                                fromFront.data(), &frontLength, kVersion),
              0);
    // One 128-byte block whatever the message size, the length of the 1024-bit modulus.
    ASSERT_EQ(frontLength, 128);

    Bytes recovered(128, 0xEE);
    int recoveredLength = 0;
    ASSERT_EQ(ApidecryptFrontShakeHandData(fromFront.data(), frontLength, recovered.data(),
                                           &recoveredLength, kVersion),
              0)
        << size;
    ASSERT_EQ(recoveredLength, static_cast<int>(size));
    EXPECT_EQ(Range(recovered, 0, size), key);
    // Bytes past the recovered length stay 0xEE, so the routine writes only the message.
    EXPECT_EQ(Range(recovered, size, 128), Bytes(128 - size, 0xEE));

    Bytes toFront(301, 0);
    int toFrontLength = 0;
    // The reverse direction: the library enciphers for the front, and the front's decryption must
    // return the original key bytes.
    ASSERT_EQ(ApiEncryptFrontShakeHandData(recovered.data(), recoveredLength, toFront.data(),
                                           &toFrontLength, kVersion),
              0);
    ASSERT_EQ(toFrontLength, 128);
    Bytes atFront(128, 0);
    int atFrontLength = 0;
    ASSERT_EQ(FrontdecryptRcvedApiShakeHandData(toFront.data(), toFrontLength, atFront.data(),
                                                &atFrontLength, kVersion),
              0);
    EXPECT_EQ(Range(atFront, 0, static_cast<size_t>(atFrontLength)), key);
  }
}

// Blocks the library must refuse: -1, out and the length untouched.
TEST(HandshakeCryptTest, WrongLengthOrPaddingIsRefused) {
  const Bytes key = Pattern(16, 0x40);
  Bytes good(128);
  int goodLength = 0;
  ASSERT_EQ(FrontEncryptRcvedApiShakeHandData(key.data(), 16, good.data(), &goodLength, kVersion),
            0);

  std::vector<std::pair<std::string, Bytes>> blocks;
  for (int length : {0, 1, 127}) blocks.emplace_back("short", Range(good, 0, static_cast<size_t>(length)));
  Bytes longer = good;
  // The good block zero-extended to 301 bytes; the length alone must cause the refusal.
  longer.resize(301, 0);
  blocks.emplace_back("301 bytes", longer);
  Bytes flipped = good;
  flipped[60] ^= 0x01;
  blocks.emplace_back("flipped byte", flipped);
  blocks.emplace_back("above the modulus", Bytes(128, 0xFF));
  blocks.emplace_back("zero", Bytes(128, 0));
  Bytes encrypted(128);
  int encryptedLength = 0;
  ASSERT_EQ(ApiEncryptFrontShakeHandData(key.data(), 16, encrypted.data(), &encryptedLength,
                                         kVersion),
            0);
  // The library's own block for the front, which the library must not accept as one coming from
  // the front.
  blocks.emplace_back("type-2 block", encrypted);
  // Type-1 blocks with a broken layout, through the raw private operation.
  auto rawBlock = [&](const char* name, Bytes plain) {
    Bytes block(128);
    // FrontRawPrivateBlock applies the front's private key to the 128 bytes as given, so each
    // layout below reaches the library exactly as built.
    ASSERT_EQ(FrontRawPrivateBlock(plain.data(), block.data()), 0) << name;
    blocks.emplace_back(name, block);
  };
  // The layout expected from the front: 00 01, then 0xFF padding, a zero separator at byte 111 and
  // 16 message bytes at 112 to 127, which the control row must return as outLength 16.
  Bytes layout(128, 0xFF);
  layout[0] = 0x00;
  layout[1] = 0x01;
  layout[111] = 0x00;
  rawBlock("well formed (control)", layout);
  Bytes noSeparator = layout;
  noSeparator[111] = 0xFF;
  rawBlock("no separator", noSeparator);
  Bytes shortPadding = layout;
  // A zero at byte 5 ends the padding after three bytes, 2 to 4, below the minimum of eight.
  shortPadding[5] = 0x00;
  rawBlock("padding under 8 bytes", shortPadding);
  Bytes wrongType = layout;
  wrongType[1] = 0x02;
  rawBlock("block type 2", wrongType);
  Bytes emptyKey = layout;
  // No zero appears until byte 127, so the message after it is empty.
  emptyKey[111] = 0xFF;
  emptyKey[127] = 0x00;
  rawBlock("empty result", emptyKey);

  for (const auto& [name, block] : blocks) {
    Bytes out(128, 0xEE);
    // 777 and 0xEE mark outputs that a refusal must leave unwritten.
    int outLength = 777;
    int result = ApidecryptFrontShakeHandData(block.data(), static_cast<int>(block.size()),
                                              out.data(), &outLength, kVersion);
    if (name == "well formed (control)") {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(outLength, 16);
      continue;
    }
    EXPECT_EQ(result, -1) << name;
    EXPECT_EQ(outLength, 777) << name;
    EXPECT_EQ(out, Bytes(128, 0xEE)) << name;
  }
  Bytes out(128);
  int outLength = 0;
  EXPECT_EQ(ApidecryptFrontShakeHandData(good.data(), -1, out.data(), &outLength, kVersion), -1);
  EXPECT_EQ(ApiEncryptFrontShakeHandData(key.data(), -1, out.data(), &outLength, kVersion), -1);
  // 118 bytes is one more than the 117 that fit a 1024-bit block.
  const Bytes tooLong(118, 0x33);
  EXPECT_EQ(ApiEncryptFrontShakeHandData(tooLong.data(), 118, out.data(), &outLength, kVersion),
            -1);
}

TEST(CollectDataRsaTest, TheFrontsPrivateHalfDecrypts) {
  // With the 2048-bit key, blocks are 256 bytes, and 245 = 256 − 11 is the longest message that
  // fits.
  for (unsigned size : {1u, 200u, 245u}) {
    const Bytes text = Pattern(size, 0x21);
    Bytes out(256, 0);
    unsigned outLength = 0;
    ASSERT_EQ(RSA_EncodeCollectData(text.data(), size, out.data(), &outLength, 0), 0) << size;
    ASSERT_EQ(outLength, 256u);
    EXPECT_EQ(DecryptCollectData(out.data(), 256), text) << size;
  }
  const Bytes tooLong(246, 0x21);
  Bytes out(256, 0xEE);
  unsigned outLength = 5;
  EXPECT_EQ(RSA_EncodeCollectData(tooLong.data(), 246, out.data(), &outLength, 0), -1);
  EXPECT_EQ(outLength, 5u);
}

// No private component of the key set, in any common form, is in the shared
// library. The public modulus is found the same way, so the search works.
TEST(SharedLibraryKeysTest, NoPrivateComponentInTheLibrary) {
  const std::string path = std::string(QDXC_BINARY_DIR) + "/libvorelqdxcuserapi.so";
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  ASSERT_TRUE(file) << path;
  std::string library(static_cast<size_t>(file.tellg()), '\0');
  file.seekg(0);
  file.read(&library[0], static_cast<std::streamsize>(library.size()));
  // A floor on the size, so that a truncated or wrong file cannot pass the absence checks.
  ASSERT_GT(library.size(), 100000u);
  auto contains = [&library](const std::string& bytes) {
    // memmem is a GNU extension that searches raw bytes, zeros included.
    return memmem(library.data(), library.size(), bytes.data(), bytes.size()) != nullptr;
  };

  auto hex = [](const Bytes& bytes, const char* digits) {
    std::string text;
    for (unsigned char b : bytes) {
      text += digits[b >> 4];
      text += digits[b & 15];
    }
    return text;
  };
  // Every 16-byte stretch of the component as bytes in both orders and as
  // hexadecimal text in both cases.
  auto forms = [&](const Bytes& component) {
    std::vector<std::string> found;
    Bytes reversed(component.rbegin(), component.rend());
    // Overlapping 16-byte windows that start every 8 bytes, so a copied stretch need not line up
    // with the component's start to be found.
    for (size_t at = 0; at + 16 <= component.size(); at += 8) {
      found.emplace_back(component.begin() + static_cast<long>(at),
                         component.begin() + static_cast<long>(at + 16));
      found.emplace_back(reversed.begin() + static_cast<long>(at),
                         reversed.begin() + static_cast<long>(at + 16));
      const Bytes stretch = Range(component, at, at + 16);
      found.push_back(hex(stretch, "0123456789abcdef"));
      found.push_back(hex(stretch, "0123456789ABCDEF"));
    }
    return found;
  };
  for (const char* fileName : {kHandshakePrivateKeyFile, kCollectPrivateKeyFile}) {
    EvpKeyPtr key = LoadTestPrivateKey(fileName);
    ASSERT_NE(key, nullptr) << fileName;
    const TRsaComponents components = RsaComponents(key.get());
    // The test expects six private parts per key, each at least 32 bytes long so that it yields
    // windows.
    ASSERT_EQ(components.privateParts.size(), 6u);
    for (const Bytes& part : components.privateParts) {
      ASSERT_GE(part.size(), 32u) << fileName;
      for (const std::string& form : forms(part)) {
        ASSERT_FALSE(contains(form)) << fileName;
      }
    }
    const std::string modulus(components.modulus.begin(), components.modulus.end());
    // The modulus as raw bytes must be found, which shows that the search can see a key part
    // stored in the library.
    EXPECT_TRUE(contains(modulus)) << fileName;

    // Nor any line of the key file itself.
    std::ifstream pem(TestKeyPath(fileName));
    std::string line;
    while (std::getline(pem, line)) {
      // Lines of 32 characters or more, skipping the ----- armor lines that every PEM file shares.
      if (line.size() >= 32 && line.find("-----") == std::string::npos) {
        ASSERT_FALSE(contains(line)) << fileName;
      }
    }
  }
}

}  // namespace
