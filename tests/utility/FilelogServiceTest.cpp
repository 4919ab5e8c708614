/*
 * Tests CFilelogService, which appends one prefixed line per probe message to a file, and which
 * moves that file into a directory beside it when SendProbeMessageImpl gets a null name. The
 * fixture pins TZ and LC_TIME and installs a fixed wall clock, so Prefix can build the exact "Dec
 * 24 13:58:10 host program id[pid]: " header. TearDown restores the clock and TZ. Create passes
 * the optional program id as argv[1], together with the path, to CreateInstance.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

#include "support/ChildProcess.h"
#include "support/TempDirectory.h"
#include "utility/FilelogService.h"
#include "utility/WallClock.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::string HostName() {
  char name[100] = {0};
  gethostname(name, sizeof name - 1);
  return name;
}

// Local time is UTC in the C locale, and the clock stands at
// 2021-12-24 13:58:10 UTC.
class FilelogServiceTest : public ::testing::Test {
 protected:
  // The previous TZ is saved before it is overwritten, so TearDown can restore it or unset it;
  // tzset makes the C library read the new value.
  void SetUp() override {
    const char* tz = getenv("TZ");
    m_hadTz = tz != nullptr;
    if (m_hadTz) m_savedTz = tz;
    setenv("TZ", "UTC", 1);
    tzset();
    setlocale(LC_TIME, "C");
    g_wallClock = [](struct timeval* now) {
      now->tv_sec = 1640354290;
      now->tv_usec = 0;
    };
  }
  void TearDown() override {
    g_wallClock = m_savedClock;
    if (m_hadTz) {
      setenv("TZ", m_savedTz.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // argc is 2 only when an id is given; argv[1] points into idText, which lasts until
  // CreateInstance returns.
  std::unique_ptr<CFilelogService> Create(const std::string& path, const char* id = nullptr) {
    char program[] = "/usr/bin/trader.exe";
    std::string idText = id != nullptr ? id : "";
    char* argv[] = {program, &idText[0], nullptr};
    return std::unique_ptr<CFilelogService>(
        CFilelogService::CreateInstance(id != nullptr ? 2 : 1, argv, path.c_str()));
  }
  // The date and time come from the fixed clock, and getpid is the calling process's id, which is
  // why a child process must print its own prefix.
  std::string Prefix(const char* program, int id) {
    return "Dec 24 13:58:10 " + HostName() + " " + program + " " + std::to_string(id) + "[" +
           std::to_string(getpid()) + "]: ";
  }

  TempDirectory m_dir;
  TWallClock m_savedClock = g_wallClock;
  bool m_hadTz = false;
  std::string m_savedTz;
};

// The directory part is dropped and the first non-empty text between dots is kept: "./..hidden.x"
// gives "hidden". A path ending in '/' or made only of dots gives "", and a dot in a directory
// name does not count.
TEST_F(FilelogServiceTest, ProgramNameIsTheFirstPieceBetweenDots) {
  struct Case {
    const char* argv0;
    const char* name;
  } cases[] = {
      {"/usr/bin/trader.exe", "trader"}, {"trader", "trader"},   {"./..hidden.x", "hidden"},
      {"a.b.c", "a"},                   {"/opt/x/", ""},        {"...", ""},
      {"dir.d/prog", "prog"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CFilelogService::ProgramNameOf(c.argv0), c.name) << c.argv0;
  }
}

// An empty or null path makes CreateInstance return null.
TEST_F(FilelogServiceTest, CreateInstanceNeedsAPath) {
  EXPECT_EQ(Create(""), nullptr);
  char program[] = "p";
  char* argv[] = {program, nullptr};
  EXPECT_EQ(CFilelogService::CreateInstance(1, argv, nullptr), nullptr);
}

// Without argv[1] the id is 0; "12" gives 12.
TEST_F(FilelogServiceTest, ProgramIdComesFromTheFirstArgument) {
  std::unique_ptr<CFilelogService> plain = Create(m_dir.File("a.log"));
  EXPECT_STREQ(plain->GetProgramName(), "trader");
  EXPECT_EQ(plain->GetProgramId(), 0);
  std::unique_ptr<CFilelogService> numbered = Create(m_dir.File("b.log"), "12");
  EXPECT_EQ(numbered->GetProgramId(), 12);
}

TEST_F(FilelogServiceTest, AppendsOneLinePerProbe) {
  std::string path = m_dir.File("probe.log");
  {
    std::ofstream old(path);
    old << "kept\n";
  }
  std::unique_ptr<CFilelogService> service = Create(path, "12");
  service->SendProbeMessage("IsActive", 1);
  service->SendPercentageProbeMessage("Usage", 0.25);
  service->SendProbeMessage("Bad\nName", "two\r\nlines");
  EXPECT_EQ(ReadFile(path), "kept\n" + Prefix("trader", 12) + "IsActive 1\n" +
                                Prefix("trader", 12) + "Usage 25.00%\n" + Prefix("trader", 12) +
                                "Bad\\nName two\\r\\nlines\n");
}

// A null name writes no line. Instead the current file moves into the named directory beside it,
// and later probes start a new file at the old path.
TEST_F(FilelogServiceTest, ANullNameMovesTheFileIntoADatedDirectory) {
  std::string path = m_dir.File("probe.log");
  std::unique_ptr<CFilelogService> service = Create(path);
  service->SendProbeMessage("Before", "1");
  service->SendProbeMessageImpl("trader", 0, nullptr, "20211224");
  service->SendProbeMessage("After", "2");
  EXPECT_EQ(ReadFile(m_dir.File("20211224/probe.log")), Prefix("trader", 0) + "Before 1\n");
  EXPECT_EQ(ReadFile(path), Prefix("trader", 0) + "After 2\n");
  // The directory exists now: the next move of the same day goes into it too.
  service->SendProbeMessageImpl("trader", 0, nullptr, "20211224");
  EXPECT_EQ(ReadFile(m_dir.File("20211224/probe.log")), Prefix("trader", 0) + "After 2\n");
  EXPECT_EQ(ReadFile(path), "");
}

// Runs in a child so chdir does not change the test process's working directory. A bare file name
// is moved under that directory, and a file is still present at the old path afterwards.
TEST_F(FilelogServiceTest, APathWithoutDirectoryMovesBelowTheWorkingDirectory) {
  std::string dir = m_dir.path();
  ChildResult r = RunInChild([&] {
    if (chdir(dir.c_str()) != 0) _exit(3);
    std::unique_ptr<CFilelogService> service = Create("probe.log");
    service->SendProbeMessage("Before", "1");
    service->SendProbeMessageImpl("trader", 0, nullptr, "20211224");
    printf("%s", Prefix("trader", 0).c_str());  // with the child's process id
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(ReadFile(m_dir.File("20211224/probe.log")), r.out + "Before 1\n");
  EXPECT_TRUE(Exists(m_dir.File("probe.log")));
}

// A name with a slash, ".", "..", an empty name or an absolute path causes no move, so every probe
// stays in the original file.
TEST_F(FilelogServiceTest, ADirectoryNameThatIsNotOnePathComponentIsRefused) {
  std::string path = m_dir.File("probe.log");
  mkdir(m_dir.File("sub").c_str(), 0775);
  std::unique_ptr<CFilelogService> service = Create(path);
  for (const char* name : {"sub/x", "..", ".", "", "/tmp", "../escape"}) {
    service->SendProbeMessageImpl("trader", 0, nullptr, name);
  }
  service->SendProbeMessage("Still", "here");
  EXPECT_EQ(ReadFile(path), Prefix("trader", 0) + "Still here\n");
  EXPECT_FALSE(Exists(m_dir.File("sub/x")));
  EXPECT_FALSE(Exists(m_dir.File("../escape")));
}

// CreateInstance still returns a service when the file cannot be opened, but its probes and moves
// do nothing and no directory is created.
TEST_F(FilelogServiceTest, AFileThatCannotBeOpenedMakesTheServiceSilent) {
  std::unique_ptr<CFilelogService> service = Create(m_dir.File("missing/dir/probe.log"));
  ASSERT_NE(service, nullptr);
  service->SendProbeMessage("Lost", "1");
  service->SendProbeMessageImpl("trader", 0, nullptr, "20211224");
  EXPECT_FALSE(Exists(m_dir.File("missing")));
}

}  // namespace
