// The user API's counter files and its market-data flow manager, against the
// 6 bytes of each file: big-endian phase (2) and count (4).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/SourceLine.h"
#include "support/TempDirectory.h"
#include "userapi/VorelMarketDataFlowManager.h"
#include "userapi/VorelUserFlow.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Returns nullopt when the file cannot be opened, so a missing file compares unequal to any
// expected bytes, even six zeros; otherwise it returns every byte, read in binary mode.
std::optional<Bytes> ReadFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Truncates any existing file so these bytes are its whole content; the stream flushes and closes
// when it leaves scope, before the flow under test opens the file.
void WriteFile(const std::string& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Members are initialised in declaration order, so m_temp exists before m_dir is built from its
// path.
class CounterFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(m_temp.path().empty()); }
  TempDirectory m_temp;
  const std::string m_dir = m_temp.path() + "/";
};

// One case: the file before, whether the flow reads it on opening, the operations, the values they
// return, and the file bytes and count expected afterwards.
struct OpsCase {
  const char* name;
  std::optional<Bytes> initial;  // none: no file before
  bool read;
  std::function<void(CVorelUserFlow&, std::vector<int>&)> ops;
  std::vector<int> results;
  Bytes file;
  int count;
};

TEST_F(CounterFilesTest, OperationSequencesAgainstTheFileBytes) {
  // Bytes 0x20 0x9A give the phase 0x209A; the four bytes 00 00 00 78 give the count 0x78 = 120.
  const Bytes stored = {0x20, 0x9A, 0x00, 0x00, 0x00, 0x78};  // phase 0x209A, count 120
  const OpsCase cases[] = {
      {"new file", std::nullopt, true, [](CVorelUserFlow&, std::vector<int>&) {}, {},
       {0, 0, 0, 0, 0, 0}, 0},
      {"read back unchanged", stored, true, [](CVorelUserFlow&, std::vector<int>&) {}, {}, stored,
       120},
      {"opened without reading", stored, false, [](CVorelUserFlow&, std::vector<int>&) {}, {},
       {0, 0, 0, 0, 0, 0}, 0},
      {"short file rewritten as 0/0", Bytes{0x20, 0x9A, 0x00}, true,
       [](CVorelUserFlow&, std::vector<int>&) {}, {}, {0, 0, 0, 0, 0, 0}, 0},
      {"append on 5 returns 5", Bytes{0, 0, 0, 0, 0, 5}, true,
       [](CVorelUserFlow& f, std::vector<int>& r) { r.push_back(f.Append("x", 1)); }, {5},
       {0, 0, 0, 0, 0, 6}, 6},
      {"same phase keeps the count", stored, true,
       [](CVorelUserFlow& f, std::vector<int>&) { f.SetCommPhaseNo(0x209A); }, {}, stored, 120},
      {"new phase restarts at 0", stored, true,
       [](CVorelUserFlow& f, std::vector<int>&) { f.SetCommPhaseNo(0x209B); }, {},
       {0x20, 0x9B, 0, 0, 0, 0}, 0},
      {"truncate then append", stored, true,
       [](CVorelUserFlow& f, std::vector<int>& r) {
         // Truncate returns 1 and sets the count to 0x01000000, keeping phase 0x209A. The
         // following Append returns that old count as its index and raises the count to
         // 0x01000001, stored as 01 00 00 01.
         r.push_back(f.Truncate(0x01000000));
         r.push_back(f.Append(nullptr, 0));
       },
       {1, 0x01000000}, {0x20, 0x9A, 0x01, 0x00, 0x00, 0x01}, 0x01000001},
  };
  // Every case uses the same file name, so unlink clears the previous case's file; without it,
  // "new file" would find one.
  for (const OpsCase& c : cases) {
    const std::string file = m_dir + "Private.con";
    unlink(file.c_str());
    if (c.initial) WriteFile(file, *c.initial);
    std::vector<int> results;
    {
      // The flow lives in an inner block so that the file is checked both while it is open and
      // after its destructor has run.
      CVorelUserFlow flow("Private", m_dir.c_str(), c.read);
      c.ops(flow, results);
      EXPECT_EQ(flow.GetCount(), c.count) << c.name;
      EXPECT_EQ(ReadFile(file), c.file) << c.name << " (while open)";
    }
    EXPECT_EQ(results, c.results) << c.name;
    EXPECT_EQ(ReadFile(file), c.file) << c.name;
  }
}

// One thread appends 200 times while this one polls the count, which must never go down between
// reads. Polling stops after 1000 reads or once 200 is seen, so the final check comes after join.
TEST_F(CounterFilesTest, CountIsReadableFromAnotherThreadWhileCounting) {
  CVorelUserFlow flow("DialogRsp", m_dir.c_str(), false);
  std::thread counter([&] {
    for (int i = 0; i < 200; ++i) flow.Append(nullptr, 0);
  });
  int last = 0;
  for (int i = 0; i < 1000 && last < 200; ++i) {
    const int now = flow.GetCount();
    EXPECT_GE(now, last);
    last = now;
  }
  counter.join();
  EXPECT_EQ(flow.GetCount(), 200);
}

TEST_F(CounterFilesTest, GetStopsWithItsText) {
  const char kSource[] = "src/userapi/VorelUserFlow.cpp";
  // The expected message quotes the line where the library source holds this text, found at run
  // time so the test follows the source.
  const int line = SourceLineOf(kSource, "\"Can't use this function - CVorelUserFlow::Get\\n\"");
  const std::string dir = m_dir;
  // Get aborts, so it runs in a child process whose output and signal can be checked.
  ChildResult r = RunInChild([&] {
    CVorelUserFlow flow("QueryRsp", dir.c_str(), false);
    char buffer[8];
    flow.Get(0, buffer, sizeof buffer);
  });
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.signal, SIGABRT);
  EXPECT_EQ(r.out, std::string("RuntimeError:Can't use this function - CVorelUserFlow::Get\n in "
                               "line ") +
                       std::to_string(line) + " of file " + kSource + "\n");
}

// Each topic's file is named by its id as eight lowercase hex digits plus ".con": 0x1A2B gives
// "00001a2b.con".
TEST_F(CounterFilesTest, FlowManagerNamesTopicFilesByHexId) {
  const std::string md = m_dir + "md/";
  ASSERT_EQ(mkdir(md.c_str(), 0700), 0);
  // Phase 7 and count 9 for topic 0xFFFF, which the registration below reads back.
  WriteFile(md + "0000ffff.con", {0, 7, 0, 0, 0, 9});
  {
    CVorelMarketDataFlowManager manager(md.c_str());
    EXPECT_EQ(manager.GetFlow(0x1A2B), nullptr);
    EXPECT_TRUE(manager.RegisterTopic(0x1A2B));
    ASSERT_NE(manager.GetFlow(0x1A2B), nullptr);
    EXPECT_EQ(ReadFile(md + "00001a2b.con"), (Bytes{0, 0, 0, 0, 0, 0}));
    // Raises the count to 1, so the file after the refused registration shows the append was kept
    // and not reset.
    manager.GetFlow(0x1A2B)->Append(nullptr, 0);
    // Again: refused, the file is left alone.
    EXPECT_FALSE(manager.RegisterTopic(0x1A2B));
    EXPECT_EQ(ReadFile(md + "00001a2b.con"), (Bytes{0, 0, 0, 0, 0, 1}));
    // An existing file is read back.
    EXPECT_TRUE(manager.RegisterTopic(0xFFFF));
    EXPECT_EQ(manager.GetFlow(0xFFFF)->GetCommPhaseNo(), 7);
    EXPECT_EQ(manager.GetFlow(0xFFFF)->GetCount(), 9);
    // 53 buckets: ids that share one are still told apart.
    EXPECT_TRUE(manager.RegisterTopic(0x1A2B + 53));
    EXPECT_NE(manager.GetFlow(0x1A2B + 53), manager.GetFlow(0x1A2B));
  }
  // A manager with no topic creates no file.
  const std::string empty = m_dir + "empty/";
  // rmdir succeeds only on an empty directory, which proves the manager wrote nothing.
  ASSERT_EQ(mkdir(empty.c_str(), 0700), 0);
  { CVorelMarketDataFlowManager manager(empty.c_str()); }
  EXPECT_EQ(rmdir(empty.c_str()), 0) << "the directory should still be empty";
}

}  // namespace
