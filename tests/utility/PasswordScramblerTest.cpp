/*
 * Checks the PWDEncode/PWDDecode pair. Each value from 0 to 61 maps to a distinct alphanumeric
 * character and back, and values outside that range are refused. A text encodes to two characters
 * per byte and decodes back to the same text for printable bytes. Decoding refuses odd lengths and
 * characters outside the alphabet. When it meets a non-printable byte, decoding stops and keeps
 * what it had already written.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "utility/PasswordScrambler.h"

namespace {

TEST(PasswordScramblerTest, AlphabetHas62DistinctCharacters) {
  std::set<char> seen;
  for (int v = 0; v < 62; ++v) {
    char c = 0;
    ASSERT_TRUE(PWDEncode(static_cast<char>(v), &c)) << v;
    EXPECT_TRUE(isalnum(static_cast<unsigned char>(c))) << v;
    seen.insert(c);
    unsigned char back = 255;
    ASSERT_TRUE(PWDDecode(c, &back));
    EXPECT_EQ(back, v);
  }
  EXPECT_EQ(seen.size(), 62u);
  // Values 62 and -1 are refused, and the output character must stay '#'.
  char untouched = '#';
  EXPECT_FALSE(PWDEncode(static_cast<char>(62), &untouched));
  EXPECT_FALSE(PWDEncode(static_cast<char>(-1), &untouched));
  EXPECT_EQ(untouched, '#');
  unsigned char value = 0;
  EXPECT_FALSE(PWDDecode('-', &value));
  EXPECT_FALSE(PWDDecode('\0', &value));
}

TEST(PasswordScramblerTest, KnownEncoding) {
  // 'A' at position 1: 7 * 0x14 + 3 * 0x10 = 188 = 3 * 62 + 2, so the
  // characters of 3 and 2.
  char three = 0;
  char two = 0;
  PWDEncode(static_cast<char>(3), &three);
  PWDEncode(static_cast<char>(2), &two);
  char out[3];
  EXPECT_TRUE(PWDEncode("A", out));
  EXPECT_EQ(std::string(out), std::string({three, two}));
}

TEST(PasswordScramblerTest, PrintableTextsRoundTrip) {
  std::vector<std::string> texts = {"", "a", "Secret#123", "  spaced  ", std::string(300, '~')};
  std::string all;
  for (int b = 0x20; b <= 0x7E; ++b) {
    all.push_back(static_cast<char>(b));
  }
  texts.push_back(all);
  for (const std::string& text : texts) {
    // Two characters per input byte plus a terminator. The 'x' fill makes a missing terminator
    // show up in the length check that follows.
    std::vector<char> encoded(2 * text.size() + 1, 'x');
    ASSERT_TRUE(PWDEncode(text.c_str(), encoded.data()));
    ASSERT_EQ(std::string(encoded.data()).size(), 2 * text.size());
    // One byte per character pair plus a terminator.
    std::vector<char> decoded(text.size() + 1, 'x');
    ASSERT_TRUE(PWDDecode(encoded.data(), decoded.data())) << text;
    EXPECT_EQ(std::string(decoded.data()), text);
  }
}

TEST(PasswordScramblerTest, RefusedDecodings) {
  char out[64];
  EXPECT_FALSE(PWDDecode("abc", out));  // odd length
  char encoded[16];
  PWDEncode("ab", encoded);
  // Position 2 starts the pair for 'b'.
  encoded[2] = '-';  // outside the alphabet
  EXPECT_FALSE(PWDDecode(encoded, out));
  // A byte that is not printable ends the decoding; what came before stays.
  for (const char* text : {"ab\x01", "ab\xC3", "ab\x7F"}) {
    PWDEncode(text, encoded);
    EXPECT_FALSE(PWDDecode(encoded, out)) << text;
    // Only the first two bytes are compared, since the rest of out is not defined after a failed
    // decoding.
    EXPECT_EQ(std::string(out, 2), "ab");
  }
}

}  // namespace
