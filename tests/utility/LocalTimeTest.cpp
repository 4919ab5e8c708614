/*
 * Tests date validation and the time-text helpers under chosen time zones. UseZone saves the TZ in
 * force only on its first call, so several zones in one test still restore the value from before
 * the test, and TearDown also puts g_wallClock back. s_now is static, so the clock lambda needs no
 * capture and a test can move the time between calls.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "utility/TimeText.h"
#include "utility/Validity.h"
#include "utility/WallClock.h"

namespace {

// Runs the test under a fixed time zone and, where set, a fixed clock.
class LocalTimeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    g_wallClock = m_savedClock;
    if (m_savedTz) {
      setenv("TZ", m_savedTz->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  void UseZone(const char* tz) {
    if (!m_zoneSaved) {
      const char* old = getenv("TZ");
      if (old != nullptr) {
        m_savedTz = std::make_unique<std::string>(old);
      }
      m_zoneSaved = true;
    }
    setenv("TZ", tz, 1);
    tzset();
  }

  static struct timeval s_now;
  TWallClock m_savedClock = g_wallClock;
  bool m_zoneSaved = false;
  std::unique_ptr<std::string> m_savedTz;
};

struct timeval LocalTimeTest::s_now;

TEST_F(LocalTimeTest, ValidDates) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"20240229", true},   {"20230229", false}, {"20231301", false}, {"20230001", false},
      {"20231231", true},   {"20231231 ", true}, {"2023123", false},  {"2023123a", false},
      {" 20231231", false}, {"", false},
  };
  // The same answers are expected in three zones, the last one with summer time. One trailing
  // character after eight digits is accepted, but a leading one is not.
  for (const char* tz : {"UTC", "CST-8", "BRT3BRST,M10.3.0/0,M2.3.0/0"}) {
    UseZone(tz);
    for (const Case& c : cases) {
      EXPECT_EQ(isValidDate(c.text), c.valid) << c.text << " in " << tz;
    }
  }
  // Midnight does not exist on the first day of summer time there; the day
  // still does.
  EXPECT_TRUE(isValidDate("20181021"));
  // Overlong text and null are refused as well.
  EXPECT_FALSE(isValidDate(std::string(112, '2').c_str()));
  EXPECT_FALSE(isValidDate(nullptr));
}

// 01:02:03.456789 UTC is 09:02:03 in CST-8. getCurrTime zeroes bytes 15 to 19 of the 'x'-filled
// buffer. getLongTime adds two digits of the microseconds, so 456789 gives "45".
TEST_F(LocalTimeTest, TimeTextsOfAFixedClock) {
  UseZone("CST-8");
  struct tm utc = {};
  utc.tm_year = 2021 - 1900;
  utc.tm_mon = 11;
  utc.tm_mday = 24;
  utc.tm_hour = 1;
  utc.tm_min = 2;
  utc.tm_sec = 3;
  s_now.tv_sec = timegm(&utc);
  s_now.tv_usec = 456789;
  g_wallClock = [](struct timeval* now) { *now = s_now; };

  char out[20];
  memset(out, 'x', sizeof out);
  getCurrTime(out);
  EXPECT_EQ(std::string(out, sizeof out), std::string("09:02:03.456789") + std::string(5, '\0'));
  EXPECT_STREQ(getShortTime(), "20211224090203");
  EXPECT_STREQ(getLongTime(), "2021122409020345");
  // One static buffer per function, overwritten by each call.
  char* shortTime = getShortTime();
  // Fifteen hours later it is 00:02:03 on the next day, and 7000 microseconds gives "00".
  s_now.tv_sec += 3600 * 15;
  s_now.tv_usec = 7000;
  EXPECT_EQ(getShortTime(), shortTime);
  EXPECT_STREQ(shortTime, "20211225000203");
  EXPECT_STREQ(getLongTime(), "2021122500020300");
}

}  // namespace
