// The program runner on this machine's own programs.
#include "clientdatacollect/linux/ProgramRunner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/TempDirectory.h"

namespace {

TEST(ProgramRunnerTest, FindsProgramsOnlyInTheSystemDirectories) {
  char path[256];
  ASSERT_TRUE(FindSystemProgram("printf", path, sizeof path));
  EXPECT_EQ(std::string(path), "/usr/bin/printf");
  EXPECT_FALSE(FindSystemProgram("/usr/bin/printf", path, sizeof path));
  EXPECT_FALSE(FindSystemProgram("bin/printf", path, sizeof path));
  EXPECT_FALSE(FindSystemProgram("", path, sizeof path));
  EXPECT_FALSE(FindSystemProgram(nullptr, path, sizeof path));
  EXPECT_FALSE(FindSystemProgram("printf", path, 8));  // no room for the path

  // A program found only through PATH is not run.
  TempDirectory directory;
  std::string program = directory.File("qdxc-not-a-system-program");
  int fd = open(program.c_str(), O_WRONLY | O_CREAT, 0755);
  ASSERT_GE(fd, 0);
  close(fd);
  std::string before = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", (directory.path() + ":" + before).c_str(), 1);
  EXPECT_FALSE(FindSystemProgram("qdxc-not-a-system-program", path, sizeof path));
  setenv("PATH", before.c_str(), 1);
}

TEST(ProgramRunnerTest, ArgumentsReachTheProgramUnchangedWithoutAShell) {
  const char* const argv[] = {"printf", "%s|", "a b", "$(id)", "; echo x", "*", nullptr};
  std::string output;
  ASSERT_EQ(RunSystemProgram(argv, &output, 4096), 0);
  EXPECT_EQ(output, "a b|$(id)|; echo x|*|");
}

TEST(ProgramRunnerTest, ChildGetsNoDescriptorAndNoEnvironmentOfTheProcess) {
  // A descriptor without close-on-exec, as an application may hold one.
  int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_GE(dup2(fd, 77), 0);
  setenv("QDXC_SECRET_SETTING", "1", 1);
  const char* const list[] = {"ls", "/proc/self/fd", nullptr};
  std::string output;
  ASSERT_EQ(RunSystemProgram(list, &output, 4096), 0);
  // ls's own directory descriptor is 3; 0, 1 and 2 are the standard ones.
  EXPECT_EQ(output, "0\n1\n2\n3\n");
  const char* const env[] = {"env", nullptr};
  output.clear();
  ASSERT_EQ(RunSystemProgram(env, &output, 4096), 0);
  EXPECT_EQ(output, "LC_ALL=C\n");
  close(77);
  close(fd);
  unsetenv("QDXC_SECRET_SETTING");
}

TEST(ProgramRunnerTest, ReadsAtMostTheLimitAndEndsAProgramThatGoesOn) {
  // yes writes forever; it ends when the reader stops.
  const char* const argv[] = {"yes", "0123456789", nullptr};
  std::string output;
  ASSERT_EQ(RunSystemProgram(argv, &output, 10000), 0);
  EXPECT_EQ(output.size(), 10000u);
  EXPECT_EQ(output.substr(0, 22), "0123456789\n0123456789\n");
}

// A program that is not on the machine is told apart from one that cannot
// be started: only the latter is a failure worth a message.
TEST(ProgramRunnerTest, MissingProgramCannotBeRun) {
  const char* const argv[] = {"qdxc-no-such-program", nullptr};
  std::string output;
  EXPECT_EQ(RunSystemProgram(argv, &output, 100), kProgramMissing);
  EXPECT_EQ(output, "");
  EXPECT_EQ(RunSystemProgram(nullptr, &output, 100), kProgramNotStarted);
}

}  // namespace
