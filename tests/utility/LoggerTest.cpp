/*
 * Checks the process logger: that the shared instance is the standard logger, that its output
 * reaches standard output formatted and flushed on every call, that the indented form writes a
 * newline and one tab per level as separate calls before the text, and that the short form writes
 * at level 7. Tests that watch standard output run in a child process, whose captured stdout and
 * stderr come back in a ChildResult. The last test checks that whole texts written by two threads
 * never interleave.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "support/CaptureLogger.h"
#include "support/ChildProcess.h"
#include "utility/Logger.h"

namespace {

TEST(LoggerTest, ProcessLoggerIsTheStdLogger) {
  EXPECT_EQ(CLogger::GetInstance(), &CStdLogger::m_stdLogger);
}

TEST(LoggerTest, StdLoggerWritesFormattedTextAndFlushes) {
  ChildResult r = RunInChild([] {
    CLogger::GetInstance()->output(3, "a=%d,b=%s;", 12, "x");
    CLogger::GetInstance()->output("level %d\n", 7);
    // _exit skips atexit handlers and stdio's own flush, so the text reaches r.out only if each
    // output call flushed on its own.
    _exit(0);  // no exit-time flush: each call must have flushed itself
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.out, "a=12,b=x;level 7\n");
  EXPECT_EQ(r.err, "");
}

TEST(LoggerTest, IndentedOutputOnStandardOutput) {
  ChildResult r = RunInChild([] { CLogger::GetInstance()->output(2, 1, "x=%d", 5); });
  EXPECT_EQ(r.out, "\n\t\tx=5");
}

TEST(LoggerTest, IndentedOutputIsSeparateCallsAtTheLevel) {
  struct Case {
    int indent;
    std::vector<std::string> texts;
  };
  // A negative indent acts like zero: no tabs, only the newline and then the text.
  const Case cases[] = {
      {2, {"\n", "\t", "\t", "x=5"}},
      {0, {"\n", "x=5"}},
      {-3, {"\n", "x=5"}},
  };
  for (const Case& c : cases) {
    CCaptureLogger logger;
    logger.output(c.indent, 1, "x=%d", 5);
    ASSERT_EQ(logger.m_entries.size(), c.texts.size()) << c.indent;
    for (size_t i = 0; i < c.texts.size(); i++) {
      EXPECT_EQ(logger.m_entries[i].level, 1) << c.indent;
      EXPECT_EQ(logger.m_entries[i].text, c.texts[i]) << c.indent;
    }
  }
}

TEST(LoggerTest, ShortFormWritesAtLevelSevenWithCallersArguments) {
  CCaptureLogger logger;
  // The expected text is the whole 3000 characters plus the suffix, so the short form must not cut
  // long arguments.
  std::string longText(3000, 'q');
  logger.output("%s|%d|%.2f", longText.c_str(), -4, 0.5);
  ASSERT_EQ(logger.m_entries.size(), 1u);
  EXPECT_EQ(logger.m_entries[0].level, 7);
  EXPECT_EQ(logger.m_entries[0].text, longText + "|-4|0.50");
}

TEST(LoggerTest, TextsOfThreadsDoNotInterleave) {
  ChildResult r = RunInChild([] {
    auto writer = [](char c) {
      std::string line(300, c);
      for (int i = 0; i < 200; i++) CLogger::GetInstance()->output(0, "%s\n", line.c_str());
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
  });
  // Two threads write 200 lines each, and each line is 300 characters plus a newline, so 400 * 301
  // bytes; each 301-byte step must then hold one thread's line whole.
  ASSERT_EQ(r.out.size(), 400u * 301u);
  for (size_t pos = 0; pos < r.out.size(); pos += 301) {
    std::string line = r.out.substr(pos, 301);
    EXPECT_TRUE(line == std::string(300, 'a') + "\n" || line == std::string(300, 'b') + "\n")
        << "line at " << pos;
  }
}

}  // namespace
