/*
 * Checks CTimeMeter against a frozen wall clock that each test moves by hand. Nested start and
 * stop calls add time only for the outermost interval. A stop with no running interval ends the
 * process with a design stop. A disabled meter ignores its calls. The meter also prints itself,
 * writes itself to a logger and reports its type names.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "support/CaptureLogger.h"
#include "support/ChildProcess.h"
#include "support/SourceLine.h"
#include "utility/TimeMeter.h"
#include "utility/WallClock.h"

namespace {

// Holds the wall clock still; tests move it by hand.
class TimeMeterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_now = {1700000000, 250000};
    g_wallClock = [](struct timeval* now) { *now = s_now; };
  }
  void TearDown() override { g_wallClock = m_saved; }
  static void Advance(int milliseconds) {
    // Carries whole seconds out of the microseconds: 250000 + 900 * 1000 = 1150000 becomes 1
    // second and 150000.
    long usec = s_now.tv_usec + milliseconds * 1000L;
    s_now.tv_sec += usec / 1000000;
    s_now.tv_usec = usec % 1000000;
  }
  static std::string Display(CTimeMeter& meter) {
    char text[256] = {0};
    // One byte is held back from the stream so that the zero terminator always remains.
    FILE* f = fmemopen(text, sizeof text - 1, "w");
    meter.display(f);
    fclose(f);
    return text;
  }

  static struct timeval s_now;
  TWallClock m_saved = g_wallClock;
};

struct timeval TimeMeterTest::s_now;

// Start at 0, a nested start at 30, the inner stop at 930, which adds nothing, and the outer stop
// at 1000, which adds 1000 ms. The count is 2 after the nested pair and 4 after one more plain
// pair.
TEST_F(TimeMeterTest, NestedStartsMeasureTheOutermostInterval) {
  CTimeMeter meter("load", 1);
  meter.start();
  Advance(30);
  meter.start();  // inner: does not restart the interval
  Advance(900);
  meter.stop();
  EXPECT_EQ(meter.getTime(), 0);
  Advance(70);
  meter.stop();
  EXPECT_EQ(meter.getTime(), 1000);
  EXPECT_EQ(meter.getCallCount(), 2);
  meter.start();
  Advance(5);
  meter.stop();
  EXPECT_EQ(meter.getTime(), 1005);
  EXPECT_EQ(meter.getCallCount(), 4);
  EXPECT_EQ(Display(meter), "load time: 1005 milliseconds 4 calls\n");
  EXPECT_STREQ(meter.getName(), "load");
}

TEST_F(TimeMeterTest, StopOfAnIdleMeterIsADesignStop) {
  // Finds the line of the message in the source so that the expected text follows edits to that
  // file.
  int line = SourceLineOf("src/utility/TimeMeter.cpp", "\"Time meter havn't started\"");
  ChildResult r = RunInChild([] {
    CTimeMeter meter("m", 1);
    meter.start();
    meter.start();
    meter.stop();
    // The first two stops balance the two starts, so this third stop has no running interval.
    meter.stop();
    meter.stop();
  });
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.signal, SIGABRT);
  EXPECT_EQ(r.out, "DesignError:Time meter havn't started in line " + std::to_string(line) +
                       " of file src/utility/TimeMeter.cpp\n");
}

TEST_F(TimeMeterTest, DisabledMeterDoesNothing) {
  // Disabled from the start, so even a stop without a start does not end the process.
  CTimeMeter meter("off", 0);
  meter.stop();
  meter.start();
  Advance(10);
  meter.stop();
  EXPECT_EQ(meter.getTime(), 0);
  EXPECT_EQ(meter.getCallCount(), 0);
  // Disabling freezes a running meter.
  CTimeMeter running("run", 1);
  running.start();
  // Disabling during a run freezes it: the next stop is ignored, so display still shows the run as
  // going, with 0 ms. After allow(1), a stop closes it at 10 ms.
  running.allow(0);
  Advance(10);
  running.stop();
  EXPECT_EQ(Display(running), "run havn't stopped\nrun time: 0 milliseconds 1 calls\n");
  running.allow(1);
  running.stop();
  EXPECT_EQ(running.getTime(), 10);
}

TEST_F(TimeMeterTest, DescribesItself) {
  CTimeMeter meter("io", 1);
  meter.start();
  Advance(42);
  meter.stop();
  CCaptureLogger logger;
  // Indent 2 gives a newline, two tabs and the text as four logger entries. The last entry is at
  // level 0.
  meter.output(&logger, 2);
  ASSERT_EQ(logger.m_entries.size(), 4u);
  EXPECT_EQ(logger.Text(), "\n\t\tCTimeMeter[io]=42");
  EXPECT_EQ(logger.m_entries[3].level, 0);
  // isA accepts the meter's own type and the base name, but not a prefix of the name.
  EXPECT_TRUE(meter.isA("CTimeMeter"));
  EXPECT_TRUE(meter.isA("CBaseObject"));
  EXPECT_FALSE(meter.isA("CTimeMete"));
  EXPECT_STREQ(meter.getType(), "CTimeMeter");
}

}  // namespace
