/*
 * Checks CCounterFlow, which keeps a 2-byte phase number and a 4-byte count at the start of a
 * "<path><name>.con" file, most significant byte first. A table-driven test opens a flow on
 * prepared bytes, runs some operations, then checks phase, count, return values and file bytes,
 * both while the flow is open and after it is destroyed. Further tests cover file naming, long
 * paths, and the failure paths that abort in a child process with a RuntimeError line. The
 * expected line number in that text is found by searching the source file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "datastruct/CounterFlow.h"
#include "datastruct/TempDir.h"
#include "support/ChildProcess.h"
#include "support/SourceLine.h"
#include "utility/Path.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Source file named in the expected stop text and searched for the line of each stop message.
const char kSource[] = "src/datastruct/CounterFlow.cpp";

class CounterFlowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(m_temp.path().empty()); }

  // m_dir ends in a separator, so names are appended directly.
  std::string FileOf(const std::string& name) const { return m_dir + name + ".con"; }

  // Returns nullopt when the file cannot be opened, so a missing file differs from an empty one.
  static std::optional<Bytes> Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      return std::nullopt;
    }
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  static void Write(const std::string& file, const Bytes& bytes) {
    // Truncating ensures shorter contents fully replace the longer bytes left by an earlier case.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  TempDir m_temp;
  // Initialised after m_temp only because it is declared after it; swapping the two members would
  // read an unset TempDir.
  const std::string m_dir = m_temp.Path();
};

// One table row: the starting file bytes, the resume flag, the operations to run, and the results,
// phase, count and file bytes expected afterwards.
struct FileCase {
  const char* name;
  std::optional<Bytes> initial;  // none: no file yet
  bool resume;
  // Operations after opening; each records its result.
  std::function<void(CCounterFlow&, std::vector<int>&)> act;
  std::vector<int> results;
  unsigned short phase;
  int count;
  Bytes file;
};

// Six zero bytes: phase 0 and count 0, the header of a fresh flow.
const Bytes kZero = {0, 0, 0, 0, 0, 0};
const Bytes kStored = {0x4F, 0x2B, 0x00, 0x00, 0x01, 0x2C};  // phase 0x4F2B, count 300

void Nothing(CCounterFlow&, std::vector<int>&) {}

TEST_F(CounterFlowTest, FileBytesPhaseAndCountAfterOperations) {
  // A stored file opened without resume is reset to zeros. Files under six bytes are treated as
  // new and rewritten as kZero. Append ignores its data and returns the count before incrementing:
  // 0, 1, 2 from zero, and 300 after resuming. A new phase restarts the count at 0. A longer file
  // has only its first six bytes read and rewritten: 0x09090909 + 1 = 0x0909090A, with the 0xAA
  // 0xBB tail kept.
  const FileCase cases[] = {
      {"missing file, resume", std::nullopt, true, Nothing, {}, 0, 0, kZero},
      {"missing file, no resume", std::nullopt, false, Nothing, {}, 0, 0, kZero},
      {"stored file, resume", kStored, true, Nothing, {}, 0x4F2B, 300, kStored},
      {"stored file, no resume", kStored, false, Nothing, {}, 0, 0, kZero},
      {"3-byte file, resume", Bytes{1, 2, 3}, true, Nothing, {}, 0, 0, kZero},
      {"empty file, resume", Bytes{}, true, Nothing, {}, 0, 0, kZero},
      {"three appends",
       kZero,
       true,
       [](CCounterFlow& f, std::vector<int>& r) {
         for (int i = 0; i < 3; ++i) {
           r.push_back(f.Append("ignored", 7));
         }
       },
       {0, 1, 2},
       0,
       3,
       {0, 0, 0, 0, 0, 3}},
      {"append after resume",
       kStored,
       true,
       [](CCounterFlow& f, std::vector<int>& r) { r.push_back(f.Append(nullptr, 0)); },
       {300},
       0x4F2B,
       301,
       {0x4F, 0x2B, 0, 0, 0x01, 0x2D}},
      {"new phase restarts the count",
       kStored,
       true,
       [](CCounterFlow& f, std::vector<int>&) { f.SetCommPhaseNo(0x1234); },
       {},
       0x1234,
       0,
       {0x12, 0x34, 0, 0, 0, 0}},
      {"truncate",
       kStored,
       true,
       [](CCounterFlow& f, std::vector<int>& r) {
         // Truncate(7) and SetCount both report 1. Truncate(-1) reports 0 and leaves the count at
         // 0x01020304.
         r.push_back(f.Truncate(7));
         r.push_back(f.SetCount(0x01020304));
         r.push_back(f.Truncate(-1));
       },
       {1, 1, 0},
       0x4F2B,
       0x01020304,
       {0x4F, 0x2B, 0x01, 0x02, 0x03, 0x04}},
      {"longer file keeps its tail",
       Bytes{9, 9, 9, 9, 9, 9, 0xAA, 0xBB},
       true,
       [](CCounterFlow& f, std::vector<int>& r) { r.push_back(f.Append(nullptr, 0)); },
       {0x09090909},
       0x0909,
       0x0909090A,
       {9, 9, 9, 9, 9, 0x0A, 0xAA, 0xBB}},
  };
  for (const FileCase& c : cases) {
    std::string file = FileOf("Private");
    // Removes the previous case's file so the "missing file" rows start without one; failure when
    // it is absent is ignored.
    unlink(file.c_str());
    if (c.initial) {
      Write(file, *c.initial);
    }
    std::vector<int> results;
    {
      // The inner scope destroys the flow before the after-close check.
      CCounterFlow flow("Private", m_dir.c_str(), c.resume);
      c.act(flow, results);
      EXPECT_EQ(flow.GetCommPhaseNo(), c.phase) << c.name;
      EXPECT_EQ(flow.GetCount(), c.count) << c.name;
      EXPECT_EQ(*flow.GetCountPtr(), c.count) << c.name;
      // The file is current while the flow is open, not only after closing.
      EXPECT_EQ(Read(file), c.file) << c.name;
    }
    EXPECT_EQ(results, c.results) << c.name;
    EXPECT_EQ(Read(file), c.file) << c.name;
  }
}

// Setting the phase the flow already has keeps count 300 and writes nothing, so bytes written
// behind the flow's back survive.
TEST_F(CounterFlowTest, SamePhaseDoesNotRewriteTheFile) {
  std::string file = FileOf("TradingDay");
  Write(file, kStored);
  CCounterFlow flow("TradingDay", m_dir.c_str(), true);
  // Changed behind the flow's back: a rewrite would overwrite it.
  Write(file, {1, 1, 1, 1, 1, 1});
  flow.SetCommPhaseNo(0x4F2B);
  EXPECT_EQ(flow.GetCount(), 300);
  EXPECT_EQ(Read(file), (Bytes{1, 1, 1, 1, 1, 1}));
}

TEST_F(CounterFlowTest, NamesAreFormedFromPathAndNameOrId) {
  { CCounterFlow flow(255, m_dir.c_str(), false); }
  EXPECT_EQ(Read(m_dir + "000000ff.con"), kZero);
  // A prefix without a separator is part of the file name.
  { CCounterFlow flow("Public", (m_dir + "flow").c_str(), false); }
  EXPECT_EQ(Read(m_dir + "flowPublic.con"), kZero);
  // Backslashes and dollar signs become slashes.
  mkdir((m_dir + "sub").c_str(), 0700);
  { CCounterFlow flow("QueryRsp", (m_dir + "sub\\").c_str(), false); }
  EXPECT_EQ(Read(m_dir + "sub/QueryRsp.con"), kZero);
}

// Builds nested directories of 40 'd' characters plus a slash until the path reaches 260
// characters. Two flows in that directory write different counts and, reopened with resume, each
// must read back its own.
TEST_F(CounterFlowTest, LongFlowPathsKeepTheFilesApart) {
  // Over 200 characters: every counter file must still be its own.
  std::string path = m_dir;
  while (path.size() < 260) {
    path += std::string(40, 'd') + "/";
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  }
  {
    CCounterFlow priv("Private", path.c_str(), false);
    CCounterFlow pub("Public", path.c_str(), false);
    priv.SetCount(11);
    pub.SetCount(22);
  }
  CCounterFlow priv("Private", path.c_str(), true);
  CCounterFlow pub("Public", path.c_str(), true);
  EXPECT_EQ(priv.GetCount(), 11);
  EXPECT_EQ(pub.GetCount(), 22);
}

// Matches the single stop line written to stdout: message, source line and source file.
std::string StopText(const char* message, int line) {
  return std::string("RuntimeError:") + message + " in line " + std::to_string(line) + " of file " +
         kSource + "\n";
}

TEST_F(CounterFlowTest, GetIsARuntimeStop) {
  int line = SourceLineOf(kSource, "\"Can't use this function - CCounterFlow::Get\\n\"");
  std::string dir = m_dir;
  // The abort runs in a child so SIGABRT does not end the test runner; only the child's captured
  // output and signal are checked.
  ChildResult r = RunInChild([&] {
    CCounterFlow flow("DialogRsp", dir.c_str(), false);
    char buffer[16];
    flow.Get(0, buffer, sizeof buffer);
  });
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.signal, SIGABRT);
  EXPECT_EQ(r.out, StopText("Can't use this function - CCounterFlow::Get\n", line));
}

TEST_F(CounterFlowTest, UnopenableFileIsARuntimeStop) {
  int line = SourceLineOf(kSource, "\"can not open CFlow file\"");
  std::string missingDir = m_dir + "missing/";
  // One character over the limit once the name is added: refused, never cut.
  std::string tooLong = m_dir + std::string(kMaxPathSize - m_dir.size() - 10, 'p') + "/";
  // The missing directory and the overlong path must both give the same "can not open" stop.
  for (const std::string& path : {missingDir, tooLong}) {
    ChildResult r = RunInChild([&] { CCounterFlow flow("Private", path.c_str(), true); });
    EXPECT_TRUE(r.signaled) << path.size();
    EXPECT_EQ(r.out, StopText("can not open CFlow file", line)) << path.size();
  }
}

TEST_F(CounterFlowTest, HeaderThatCannotBeWrittenIsARuntimeStop) {
  int line = SourceLineOf(kSource, "\"can not init CFlow file\"");
  // Through a link to /dev/full the file opens but any write fails, so a flow that is not resuming
  // cannot write its initial header.
  ASSERT_EQ(symlink("/dev/full", FileOf("Full").c_str()), 0);
  std::string dir = m_dir;
  ChildResult r = RunInChild([&] { CCounterFlow flow("Full", dir.c_str(), false); });
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.out, StopText("can not init CFlow file", line));
}

TEST_F(CounterFlowTest, FailedRewriteIsReportedOnceAndTheCountGoesOn) {
  // Resumed from the full device (reads give zeros), so opening succeeds and
  // every later rewrite fails.
  ASSERT_EQ(symlink("/dev/full", FileOf("Full").c_str()), 0);
  std::string dir = m_dir;
  ChildResult r = RunInChild([&] {
    CCounterFlow flow("Full", dir.c_str(), true);
    int a = flow.Append(nullptr, 0);
    int b = flow.Append(nullptr, 0);
    flow.SetCommPhaseNo(5);
    int c = flow.Append(nullptr, 0);
    int phase = flow.GetCommPhaseNo();
    int count = flow.GetCount();
    bool truncated = flow.Truncate(9);
    printf("%d %d %d phase=%d count=%d truncate=%d count=%d\n", a, b, c, phase, count, truncated,
           flow.GetCount());
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, "0 1 0 phase=5 count=1 truncate=0 count=9\n");
  EXPECT_EQ(r.err, FileOf("Full") + ": No space left on device\n");
}

}  // namespace
