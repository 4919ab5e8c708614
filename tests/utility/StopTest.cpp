/*
 * Checks that DesignErrorStop, RuntimeErrorStop and their macros print "Kind:message in line N of
 * file F" to standard output after flushing earlier buffered text. They then abort with SIGABRT,
 * write nothing to stderr and run no exit handlers. Each stop runs in a child process so the test
 * process survives.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "support/ChildProcess.h"
#include "utility/Stop.h"

namespace {

struct StopCase {
  const char* name;
  void (*stop)();
  const char* expectedOut;
};

// Fixed message, line and file, so the expected text is known in advance.
void Design() { DesignErrorStop("broken rule", 17, "a/b.cpp"); }
void Runtime() { RuntimeErrorStop("no file", 230, "c.cpp"); }

TEST(StopTest, PrintsExactLineAndAborts) {
  const StopCase cases[] = {
      {"design", Design, "DesignError:broken rule in line 17 of file a/b.cpp\n"},
      {"runtime", Runtime, "RuntimeError:no file in line 230 of file c.cpp\n"},
  };
  for (const StopCase& c : cases) {
    ChildResult r = RunInChild([&] {
      printf("before ");  // buffered output is flushed, not lost
      c.stop();
    });
    EXPECT_TRUE(r.signaled) << c.name;
    EXPECT_EQ(r.signal, SIGABRT) << c.name;
    EXPECT_EQ(r.out, std::string("before ") + c.expectedOut) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
  }
}

TEST(StopTest, NoExitHandlerRuns) {
  ChildResult r = RunInChild([] {
    // The handler would print if the stop went through exit. Its absence shows that the process
    // ended by abort.
    atexit([] { printf("exit handler ran\n"); });
    QDXC_DESIGN_ERROR("x");
  });
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.out.find("exit handler"), std::string::npos);
}

TEST(StopTest, MacroNamesCallersFileAndLine) {
  // __LINE__ + 1 names the line of the macro call, so the call must stay on the very next line.
  int line = __LINE__ + 1;
  ChildResult r = RunInChild([] { QDXC_RUNTIME_ERROR("here"); });
  EXPECT_EQ(r.out, "RuntimeError:here in line " + std::to_string(line) +
                       " of file tests/utility/StopTest.cpp\n");
}

}  // namespace
