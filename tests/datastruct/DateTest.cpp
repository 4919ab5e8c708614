/*
 * Checks CDate, which maps "YYYYMMDD" texts to day numbers counted from 1 for 1 January 1980, and
 * back. Every day number up to 65535 is compared against the C library's timegm and gmtime_r,
 * including the weekday. Further tests cover known numbers, unchecked field arithmetic, short and
 * null input, out-of-range numbers, month lengths, leap years, validity and object arithmetic.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "datastruct/Date.h"

namespace {

// Day number of a calendar date computed by the C library (timegm counts
// days since 1970 with the Gregorian rule), independent of CDate.
unsigned int LibcDayNumber(int year, int month, int day) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  // Both times are at noon, so their difference is an exact multiple of 86400. The + 1 makes the
  // epoch day itself day 1.
  t.tm_hour = 12;
  struct tm epoch1980 = {};
  epoch1980.tm_year = 80;
  epoch1980.tm_mday = 1;
  epoch1980.tm_hour = 12;
  return static_cast<unsigned int>((timegm(&t) - timegm(&epoch1980)) / 86400) + 1;
}

TEST(DateTest, EveryPhaseRoundTripsAndAgreesWithTheCLibrary) {
  struct tm t = {};
  t.tm_year = 80;
  t.tm_mday = 1;
  t.tm_hour = 12;
  time_t day1 = timegm(&t);
  // 65535 is the largest unsigned 16-bit day number. ASSERT stops at the first mismatch instead of
  // reporting thousands.
  for (unsigned int day = 1; day <= 65535; ++day) {
    time_t when = day1 + static_cast<time_t>(day - 1) * 86400;
    struct tm cal;
    gmtime_r(&when, &cal);
    char expected[64];
    snprintf(expected, sizeof expected, "%04d%02d%02d", cal.tm_year + 1900, cal.tm_mon + 1,
             cal.tm_mday);
    ASSERT_STREQ(CDate::LongToDate(day), expected) << day;
    ASSERT_EQ(CDate::DateToLong(expected), day) << expected;
    // 1 January 1980 was a Tuesday; tm_wday counts from Sunday as well.
    ASSERT_EQ(CDate::GetWeekDay(expected), cal.tm_wday) << expected;
  }
}

TEST(DateTest, KnownDayNumbers) {
  struct Case {
    const char* text;
    unsigned int day;
  };
  // For example, 19800229 is 31 + 29 = 60. 99991231 lies far beyond 16 bits and is confirmed
  // independently by LibcDayNumber below.
  const Case cases[] = {
      {"19800101", 1},     {"19800102", 2},     {"19800229", 60},      {"20000101", 7306},
      {"20211224", 15334}, {"21590605", 65535}, {"99991231", 2929245},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CDate::DateToLong(c.text), c.day) << c.text;
    EXPECT_STREQ(CDate::LongToDate(c.day), c.text) << c.day;
  }
  EXPECT_EQ(LibcDayNumber(9999, 12, 31), 2929245u);
  // Day 0 yields day "00" of January 1980 rather than an empty text.
  EXPECT_STREQ(CDate::LongToDate(0), "19800100");
}

TEST(DateTest, DateToLongAddsFieldsWithoutChecks) {
  // 30 February counts 31 + 30 = 61 days into 2023, the same as 31 + 28 + 2 for 2 March.
  EXPECT_EQ(CDate::DateToLong("20230230"), CDate::DateToLong("20230302"));
  EXPECT_EQ(CDate::DateToLong("19700105"), 5u);          // years before 1980 count nothing
  EXPECT_EQ(CDate::DateToLong("2000010112345"), 7306u);  // only eight characters are read
}

TEST(DateTest, ShortTextIsReadOnlyUpToItsEnd) {
  // Copies on the heap of exactly their length, so reading past the end is
  // caught by AddressSanitizer.
  const char* texts[] = {"", "2", "2000", "20000", "200001", "2000010"};
  for (const char* text : texts) {
    std::string copy(text);
    // Each length under eight must be read without passing its terminator and must be invalid.
    char* exact = new char[copy.size() + 1];
    copy.copy(exact, copy.size());
    exact[copy.size()] = '\0';
    CDate::DateToLong(exact);
    EXPECT_FALSE(CDate::IsValid(exact)) << text;
    delete[] exact;
  }
  // Year 2000 and month 01 give 7306 for day 1, so day 0 gives 7305.
  EXPECT_EQ(CDate::DateToLong("2000010"), 7305u);  // day "0" + the days of 1980..1999
  EXPECT_EQ(CDate::DateToLong(nullptr), 0u);
}

TEST(DateTest, DaysBeyondEightDigitsGiveTheEmptyText) {
  // Only numbers up to kLastDay have a text; anything larger, including 0xFFFFFFFF, gives "".
  EXPECT_STREQ(CDate::LongToDate(CDate::kLastDay + 1), "");
  EXPECT_STREQ(CDate::LongToDate(0xFFFFFFFFu), "");
  CDate d(0xFFFFFFFFu);
  EXPECT_STREQ(d.ToString(), "");
}

TEST(DateTest, GetDaysAndLeapYears) {
  // 1900 and 2100 are century years not divisible by 400, so not leap; 2000 is. Months outside
  // 1..12 have 0 days.
  EXPECT_EQ(CDate::GetDays(1900, 2), 28);
  EXPECT_EQ(CDate::GetDays(2000, 2), 29);
  EXPECT_EQ(CDate::GetDays(2024, 2), 29);
  EXPECT_EQ(CDate::GetDays(2023, 2), 28);
  EXPECT_EQ(CDate::GetDays(2023, 4), 30);
  EXPECT_EQ(CDate::GetDays(2023, 12), 31);
  EXPECT_EQ(CDate::GetDays(2023, 13), 0);
  EXPECT_EQ(CDate::GetDays(2023, 0), 0);
  EXPECT_TRUE(CDate::IsLeapYear(2000));
  EXPECT_FALSE(CDate::IsLeapYear(2100));
}

TEST(DateTest, Validity) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"20240229", true},    {"20230228", true},   {"20230230", false}, {"2023023", false},
      {"2023-02-28", false}, {"202302281", false}, {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CDate::IsValid(c.text), c.valid) << c.text;
  }
  EXPECT_FALSE(CDate::IsValid(nullptr));
}

TEST(DateTest, WeekDay) {
  // 1980-01-01 was a Tuesday (2), 2021-12-24 a Friday (5) and 2024-06-09 a Sunday (0).
  EXPECT_EQ(CDate::GetWeekDay("19800101"), 2);
  EXPECT_EQ(CDate::GetWeekDay("20211224"), 5);
  EXPECT_EQ(CDate("20240609").WeekDay(), 0);
}

TEST(DateTest, ObjectsNormaliseAndCompute) {
  // The text goes through its day number, so 30 February normalises to 2 March. Comparing with
  // either text gives equality. Subtracting dates or texts gives days: 31 + 28 + 2 = 61 from
  // 2022-12-31. Adding 30 crosses into April. Adding 365 lands on 2024-03-01 because 2024 has 29
  // February.
  CDate d("20230230");
  EXPECT_STREQ(d.ToString(), "20230302");
  EXPECT_EQ(d.Year(), 2023);
  EXPECT_EQ(d.Month(), 3);
  EXPECT_EQ(d.Day(), 2);
  EXPECT_TRUE(d == "20230302");
  EXPECT_TRUE(d == "20230230");
  CDate other(CDate::DateToLong("20230301"));
  EXPECT_EQ(d - other, 1);
  EXPECT_EQ(other - d, -1);
  EXPECT_EQ(d - "20221231", 61);
  CDate later = d + 30u;
  EXPECT_STREQ(later.ToString(), "20230401");
  EXPECT_STREQ(d.ToString(), "20230302");
  EXPECT_STREQ((d - 2u).ToString(), "20230228");
  d += 365;
  EXPECT_STREQ(d.ToString(), "20240301");
  d -= 1;
  EXPECT_STREQ(d.ToString(), "20240229");
  EXPECT_TRUE(d == CDate("20240229"));
}

// Post-increment and post-decrement return a reference to the object itself, already moved.
TEST(DateTest, PostIncrementReturnsTheMovedDate) {
  CDate d("20231231");
  CDate& result = d++;
  EXPECT_EQ(&result, &d);
  EXPECT_STREQ(d.ToString(), "20240101");
  CDate& back = d--;
  EXPECT_EQ(&back, &d);
  EXPECT_STREQ(d.ToString(), "20231231");
}

}  // namespace
