/*
 * Checks CErrorEngine: registering id/message pairs from a table or one at a time, reporting by id
 * or by free text, and reading the last error with or without clearing it. Misuse, a duplicate id
 * or an unregistered id, aborts with a DesignError line, so those cases run in child processes.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "datastruct/ErrorEngine.h"
#include "support/ChildProcess.h"
#include "support/SourceLine.h"

namespace {

const char kSource[] = "src/datastruct/ErrorEngine.cpp";
// "KVQ:" and the GBK bytes of the two characters for "correct".
const std::string kDefault("KVQ:\xD5\xFD\xC8\xB7", 8);
// The same bytes as kDefault without its "KVQ:" prefix.
const std::string kCleared("\xD5\xFD\xC8\xB7", 4);

char kFirst[] = "first failure";
char kSecond[] = "second failure";
// The table ends at the entry with id 0 and a null message; size() later counts only the two real
// entries.
TErrorType g_table[] = {{1, kFirst}, {2, kSecond}, {0, nullptr}};

TEST(ErrorEngineTest, NewEngineReportsTheDefaultText) {
  CErrorEngine engine;
  int id = -1;
  char* message = nullptr;
  engine.getLastErrorWithoutClear(&id, &message);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(std::string(message), kDefault);
}

TEST(ErrorEngineTest, ReportedErrorIsReadOnceThenCleared) {
  CErrorEngine engine;
  engine.registerErrorType(g_table);
  EXPECT_EQ(engine.size(), 2u);
  // Compared as pointers: the registered message is handed back, not a copy.
  EXPECT_EQ(engine.reportError(2), kSecond);
  int id = -1;
  char* message = nullptr;
  engine.getLastErrorWithoutClear(&id, &message);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(message, kSecond);
  engine.getLastError(&id, &message);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(message, kSecond);
  // The first getLastError returns and clears; the second sees id 0 and the cleared text.
  engine.getLastError(&id, &message);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(std::string(message), kCleared);
  EXPECT_EQ(engine.getErrorMsg(1), kFirst);
  // An unknown id gives null here, whereas reportError stops on it.
  EXPECT_EQ(engine.getErrorMsg(5), nullptr);
  engine.getLastError(nullptr, nullptr);  // null outputs are skipped
}

// Free text replaces the message while the id of the last reported error stays 1.
TEST(ErrorEngineTest, ReportingATextKeepsTheLastId) {
  CErrorEngine engine;
  engine.registerErrorType(1, kFirst);
  engine.reportError(1);
  engine.reportError("free text");
  int id = 0;
  char* message = nullptr;
  engine.getLastError(&id, &message);
  EXPECT_EQ(id, 1);
  EXPECT_STREQ(message, "free text");
}

TEST(ErrorEngineTest, DuplicateOrUndefinedIdIsADesignStop) {
  struct Case {
    int id;
    bool registering;
    std::string expected;
  };
  // Registering id 1 again after the table, or reporting id 7, which was never registered, must
  // each abort with its own message.
  const Case cases[] = {
      {1, true,
       StopText("DesignError", "duplicate errorID definition:1", kSource,
                "QDXC_DESIGN_ERROR(duplicate)")},
      {7, false,
       StopText("DesignError", "undefined error id 7", kSource, "QDXC_DESIGN_ERROR(undefined)")},
  };
  for (const Case& c : cases) {
    ChildResult r = RunInChild([&] {
      CErrorEngine engine;
      engine.registerErrorType(g_table);
      if (c.registering) {
        engine.registerErrorType(c.id, kSecond);
      } else {
        engine.reportError(c.id);
      }
    });
    EXPECT_TRUE(r.signaled);
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_EQ(r.out, c.expected);
  }
}

}  // namespace
