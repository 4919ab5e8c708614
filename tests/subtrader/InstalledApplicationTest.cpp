// An application compiled against an installed copy of the library (its
// public headers and its shared library, nothing else) creates the
// sub-trader API, authenticates and logs in at the demo front, and releases
// the API. The front reports AppType '1', so the application's login goes out
// behind a record collected in the application's process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AuthenticationAnswer.h"
#include "SubmittedRecord.h"
#include "support/PeerProcess.h"
#include "support/DemoFront.h"
#include "support/TempDirectory.h"
#include "support/TestFront.h"

namespace {

constexpr unsigned int kTidLogin = 0x3000;
constexpr unsigned int kTidSubmit = 0x18657;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a shell command with its output to log; its exit status.
int RunCommand(const std::string& command, const std::string& log) {
  return std::system((command + " >'" + log + "' 2>&1").c_str());
}

TEST(InstalledApplicationTest, SubTraderApplicationLogsInAndReleases) {
  TempDirectory temp;
  ASSERT_FALSE(temp.path().empty());
  const std::string prefix = temp.path() + "/prefix";
  const std::string log = temp.path() + "/build.log";
  ASSERT_EQ(RunCommand(std::string("'") + QDXC_CMAKE_COMMAND + "' --install '" + QDXC_BINARY_DIR +
                    "' --prefix '" + prefix + "'",
                log),
            0)
      << ReadFile(log);
  std::string libdir;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix)) {
    if (entry.path().filename() == "libvorelqdxcuserapi.so") libdir = entry.path().parent_path();
  }
  ASSERT_FALSE(libdir.empty()) << "no library installed";
  const std::string application = temp.path() + "/application";
  ASSERT_EQ(RunCommand(std::string("'") + QDXC_CXX_COMPILER + "' -std=c++17 -Wall -Wextra -Werror " +
                    QDXC_APPLICATION_FLAGS + " -I'" + prefix + "/include' '" + QDXC_SOURCE_DIR +
                    "/tests/standalone/SubTraderApplication.cpp' -L'" + libdir +
                    "' -Wl,--no-as-needed -lvorelqdxcuserapi -Wl,-rpath,'" + libdir +
                    "' -pthread -o '" + application + "'",
                log),
            0)
      << ReadFile(log);

  CDemoFront demo(50);
  ASSERT_TRUE(demo.Ready());
  CTestFront& front = demo.Front();
  // The demo front's authentication echoes the application's AppType; here it
  // reports '1', so that a record is collected before the login.
  AnswerAuthentication(&front, [] { return '1'; });
  setenv("QDXC_PASSWORD", "secret", 1);
  PeerProcess process;
  std::string error;
  ASSERT_TRUE(process.Start({application, front.Location(), temp.path() + "/", "9999", "trader"},
                            temp.path() + "/application.log", &error))
      << error;
  const std::string printed = process.WaitForLog("sub-trader application: ", 30000);
  ASSERT_NE(printed, "") << process.Log();
  EXPECT_NE(printed.find("OnRspAuthenticate AppType 1 error 0"), std::string::npos) << printed;
  EXPECT_NE(printed.find("sub-trader application: ok"), std::string::npos) << printed;

  // The collected record directly before the login: its header and its text
  // under the collect-data key.
  const std::vector<TReceived> received = front.Received();
  size_t login = 0;
  while (login < received.size() && received[login].message.tid != kTidLogin) ++login;
  ASSERT_LT(login, received.size());
  ASSERT_GT(login, 0u);
  const TMessage& submitted = received[login - 1].message;
  ASSERT_EQ(submitted.tid, kTidSubmit);
  TSubmitted record;
  ASSERT_TRUE(TakeSubmitted(submitted, &record));
  EXPECT_EQ(record.brokerId, "9999");
  EXPECT_EQ(record.userId, "trader");
  EXPECT_EQ(record.length, 264u);
  EXPECT_EQ(record.systemInfo[0], 1);
  EXPECT_EQ(CollectedText(record).rfind("2@", 0), 0u) << CollectedText(record);
  process.Stop();
}

}  // namespace
