/*
 * Tests CTime's conversions between "HH:MM:SS" text and seconds since midnight, its validity
 * checks, its parts, and its arithmetic and comparisons. TimeToLong returns -1 for bad text and
 * IsValid agrees with it, while LongToTime and ToString give nullptr out of range. The arithmetic
 * operators change the object they are applied to.
 */
#include <gtest/gtest.h>

#include "datastruct/Time.h"

namespace {

TEST(TimeTest, TimeToLong) {
  struct Case {
    const char* text;
    int seconds;
  };
  // Worked values: 01:01:01 is 3600 + 60 + 1 = 3661, and 23:59:61 is 82800 + 3540 + 61 = 86401.
  // Seconds up to 61 pass but 62 fails, and every part needs exactly two digits.
  const Case cases[] = {
      {"", 0},
      {"00:00:00", 0},
      {"01:01:01", 3661},
      {"23:59:59", 86399},
      {"23:59:61", 86401},
      {"24:00:00", -1},
      {"23:60:00", -1},
      {"23:59:62", -1},
      {"1:00:00", -1},
      {"01:00:000", -1},
      {"01-00-00", -1},
      {"0/:00:00", -1},
      {"2a:00:00", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CTime::TimeToLong(c.text), c.seconds) << c.text;
    EXPECT_EQ(CTime::IsValid(c.text), c.seconds != -1) << c.text;
  }
  EXPECT_EQ(CTime::TimeToLong(nullptr), -1);
}

TEST(TimeTest, LongToTime) {
  // 86400 is one whole day, one past the last second, so it has no text.
  EXPECT_EQ(CTime::LongToTime(86400), nullptr);
  EXPECT_STREQ(CTime::LongToTime(3661), "01:01:01");
  EXPECT_STREQ(CTime::LongToTime(0), "00:00:00");
  EXPECT_STREQ(CTime::LongToTime(86399), "23:59:59");
}

TEST(TimeTest, ObjectParts) {
  CTime t("13:45:07");
  EXPECT_TRUE(t.IsValid());
  EXPECT_EQ(t.Hour(), 13);
  EXPECT_EQ(t.Minute(), 45);
  EXPECT_EQ(t.Second(), 7);
  EXPECT_STREQ(t.ToString(), "13:45:07");
  CTime bad("25:00:00");
  EXPECT_FALSE(bad.IsValid());
  EXPECT_EQ(bad.ToString(), nullptr);
}

TEST(TimeTest, AdditionWrapsWithinTheDayAndChangesThisTime) {
  CTime t(86399u);
  // 86399 + 2 = 86401, which wraps to 1, and t itself becomes 1 as well.
  CTime result = t + 2;
  EXPECT_EQ(t.ToLong(), 1u);
  EXPECT_EQ(result.ToLong(), 1u);
  CTime u(100u);
  // 100 - 40 = 60, written back into u, so the next subtraction starts from 60.
  EXPECT_EQ((u - 40).ToLong(), 60u);
  EXPECT_EQ(u.ToLong(), 60u);
  // Below zero the 32-bit wrap-around decides: (60 - 100 + 2^32) mod 86400.
  EXPECT_EQ((u - 100).ToLong(), (60u - 100u) % 86400u);
}

TEST(TimeTest, Comparisons) {
  CTime a("10:00:00");
  CTime b(36000u - 5u);
  // The difference of two CTimes is signed: 36000 - 35995 = 5, and the reverse gives -5.
  EXPECT_EQ(a - b, 5);
  EXPECT_EQ(b - a, -5);
  EXPECT_TRUE(a == CTime(36000u));
  EXPECT_TRUE(a == "10:00:00");
  EXPECT_FALSE(a == "10:00:01");
}

}  // namespace
