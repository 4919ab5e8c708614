/*
 * Tests a record flow cached in memory chunks, with an optional under flow behind it. CCachedFlow
 * numbers appended records from 0, can drop its oldest cached records past a bound, and reads
 * records it no longer caches from the under flow. It writes each append through to the under flow
 * or leaves that to SyncUnderFlow. TestFlow plays the under flow in memory and counts the calls it
 * receives. Other tests cover truncation, phase changes, index pages past 65,536 records, a
 * file-backed variant, fatal errors run in a child process, and SIGUSR1 wake-ups of a notify
 * thread while threads append at once.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/select.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "datastruct/CachedFileFlow.h"
#include "datastruct/CachedFlow.h"
#include "datastruct/TempDir.h"
#include "event/Thread.h"
#include "support/BoundedWait.h"
#include "support/ChildProcess.h"
#include "support/SourceLine.h"

namespace {

// An under flow in memory that records what is asked of it.
class TestFlow : public CFlow {
 public:
  int GetCount() override { return static_cast<int>(records.size()); }
  unsigned short GetCommPhaseNo() override { return phase; }
  // An index out of range gives -1; the EXPECT flags a caller buffer shorter than the record.
  int Get(int index, void* buffer, int size) override {
    if (index < 0 || index >= GetCount()) {
      return -1;
    }
    const std::string& record = records[static_cast<size_t>(index)];
    EXPECT_LE(static_cast<int>(record.size()), size);
    memcpy(buffer, record.data(), record.size());
    return static_cast<int>(record.size());
  }
  // Every call is counted, even one with the same phase; only a changed phase empties the records.
  void SetCommPhaseNo(unsigned short newPhase) override {
    ++phaseCalls;
    if (newPhase != phase) {
      records.clear();
    }
    phase = newPhase;
  }
  // With truncateWorks false the cut is refused; a count at or above the size keeps every record.
  bool Truncate(int count) override {
    if (!truncateWorks) {
      return false;
    }
    if (count < GetCount()) {
      records.resize(static_cast<size_t>(count));
    }
    return true;
  }
  int Append(const void* data, int length) override {
    records.emplace_back(static_cast<const char*>(data), static_cast<size_t>(length));
    return GetCount() - 1;
  }
  // The tests compare this address with the cached flow's GetCountPtr to see that the under flow's
  // pointer is passed on.
  int* GetCountPtr() override { return &countCell; }

  std::vector<std::string> records;
  unsigned short phase = 0;
  int phaseCalls = 0;
  bool truncateWorks = true;
  int countCell = 0;
};

std::string Read(CReadOnlyFlow& flow, int index) {
  char buffer[256];
  int length = flow.Get(index, buffer, sizeof buffer);
  return length < 0 ? "<none>" : std::string(buffer, static_cast<size_t>(length));
}

std::string RecordOf(int i) { return "record " + std::to_string(i); }

int AppendRecord(CFlow& flow, int i) {
  std::string record = RecordOf(i);
  return flow.Append(record.data(), static_cast<int>(record.size()));
}

TEST(CachedFlowTest, BoundDropsOrRefuses) {
  enum Under { kNone, kInStep, kBehind };
  struct Case {
    const char* name;
    int maxCached;
    Under under;
    bool writeThrough;
    std::vector<int> results;  // of five appends
    const char* record0;       // Get(0) afterwards
  };
  // Bound 0 means no bound. In the last case nothing is written to the under flow, so with 3
  // cached the oldest cannot be dropped and the fourth and fifth appends are refused with -1.
  const Case cases[] = {
      {"no bound keeps all", 0, kNone, false, {0, 1, 2, 3, 4}, "record 0"},
      {"bound drops the oldest", 3, kNone, false, {0, 1, 2, 3, 4}, "<none>"},
      {"under flow written through serves dropped records",
       3,
       kInStep,
       true,
       {0, 1, 2, 3, 4},
       "record 0"},
      {"under flow behind refuses", 3, kBehind, false, {0, 1, 2, -1, -1}, "record 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The arguments are write-through, the bound on cached records and the chunk size.
    CCachedFlow flow(c.writeThrough, c.maxCached, 1000);
    TestFlow* under = nullptr;
    if (c.under != kNone) {
      under = new TestFlow;
      flow.AttachUnderFlow(under);
    }
    std::vector<int> results;
    for (int i = 0; i < 5; ++i) {
      results.push_back(AppendRecord(flow, i));
    }
    EXPECT_EQ(results, c.results);
    // stored counts the appends that did not return -1, here 5 or 3.
    int stored = static_cast<int>(c.results.size()) -
                 static_cast<int>(std::count(c.results.begin(), c.results.end(), -1));
    EXPECT_EQ(flow.GetCount(), stored);
    EXPECT_EQ(Read(flow, 0), c.record0);
    EXPECT_EQ(Read(flow, stored - 1), RecordOf(stored - 1));
    EXPECT_EQ(Read(flow, stored), "<none>");
    EXPECT_EQ(Read(flow, -1), "<none>");
    if (under != nullptr) {
      // Only with write-through has the under flow received records; without an under flow
      // GetUnderCount gives -1 and GetCountPtr nullptr.
      EXPECT_EQ(flow.GetUnderCount(), c.writeThrough ? stored : 0);
      EXPECT_EQ(flow.GetCountPtr(), &under->countCell);
    } else {
      EXPECT_EQ(flow.GetUnderCount(), -1);
      EXPECT_EQ(flow.GetCountPtr(), nullptr);
    }
  }
}

TEST(CachedFlowTest, RecordLongerThanAChunkIsRefused) {
  // Bound 2 and 8-byte chunks: an 8-byte record fills a chunk exactly, while 9 bytes or a negative
  // length get -1.
  CCachedFlow flow(false, 2, 8);
  EXPECT_EQ(flow.Append("12345678", 8), 0);
  EXPECT_EQ(flow.Append("1", 1), 1);
  EXPECT_EQ(flow.Append("123456789", 9), -1);
  EXPECT_EQ(flow.Append("x", -1), -1);
  // Nothing was dropped for the refused records.
  EXPECT_EQ(flow.GetCount(), 2);
  EXPECT_EQ(Read(flow, 0), "12345678");
}

TEST(CachedFlowTest, ShortBufferStops) {
  CCachedFlow flow(false, 0, 100);
  flow.Append("abcd", 4);
  // The expected message names the source line of the check, found by its text, so the test
  // follows the source.
  int line = SourceLineOf("src/datastruct/CachedFlow.cpp", "Insufficient buffer length");
  // The short buffer ends the process, so the read runs in a child; the parent checks that it died
  // by a signal and what it printed.
  ChildResult r = RunInChild([&] {
    char buffer[3];
    flow.Get(0, buffer, sizeof buffer);
  });
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.out, "RuntimeError:Insufficient buffer length while reading CFlow in line " +
                       std::to_string(line) + " of file src/datastruct/CachedFlow.cpp\n");
}

TEST(CachedFlowTest, TruncateWithoutUnderFlowKeepsEverything) {
  CCachedFlow flow(false, 0, 100);
  for (int i = 0; i < 3; ++i) {
    AppendRecord(flow, i);
  }
  // With no under flow Truncate reports success but removes nothing.
  EXPECT_TRUE(flow.Truncate(1));
  EXPECT_EQ(flow.GetCount(), 3);
  EXPECT_EQ(Read(flow, 2), RecordOf(2));
}

TEST(CachedFlowTest, TruncateCutsTheUnderFlowAndReloads) {
  CCachedFlow flow(true, 0, 100);
  TestFlow* under = new TestFlow;
  flow.AttachUnderFlow(under);
  for (int i = 0; i < 5; ++i) {
    AppendRecord(flow, i);
  }
  // Truncate cuts the under flow and reloads the cache from it, so both hold 2 records and the
  // next append gets index 2.
  EXPECT_TRUE(flow.Truncate(2));
  EXPECT_EQ(flow.GetCount(), 2);
  EXPECT_EQ(under->GetCount(), 2);
  EXPECT_EQ(Read(flow, 2), "<none>");
  EXPECT_EQ(AppendRecord(flow, 9), 2);
  EXPECT_EQ(under->records[2], RecordOf(9));
  under->truncateWorks = false;
  // When the under flow refuses the cut, Truncate returns false and the cache keeps its 3 records.
  EXPECT_FALSE(flow.Truncate(1));
  EXPECT_EQ(flow.GetCount(), 3);
}

TEST(CachedFlowTest, RecordPast65536OpensTheNextIndexPage) {
  // With 65,536-byte chunks, 65,547 four-byte records cross into a second index page, and the
  // checked indices lie on both sides of 65,536.
  CCachedFlow flow(false, 0, 1 << 16);
  for (int i = 0; i < 65537 + 10; ++i) {
    ASSERT_EQ(flow.Append(&i, sizeof i), i);
  }
  for (int i : {0, 65535, 65536, 65537, 65546}) {
    int value = -1;
    ASSERT_EQ(flow.Get(i, &value, sizeof value), static_cast<int>(sizeof value));
    EXPECT_EQ(value, i);
  }
}

// With a bound, the index pages of dropped records are reused for later
// records: every cached record still reads back as itself across many pages.
TEST(CachedFlowTest, BoundedFlowRunsThroughManyIndexPages) {
  // Bound 100 with 4,096-byte chunks: 196,658 records pass through, so chunks and index pages must
  // be reused while every new record still reads back.
  CCachedFlow flow(false, 100, 4096);
  const int total = 3 * 65536 + 50;
  for (int i = 0; i < total; ++i) {
    ASSERT_EQ(flow.Append(&i, sizeof i), i);
    int value = -1;
    ASSERT_EQ(flow.Get(i, &value, sizeof value), static_cast<int>(sizeof value));
    ASSERT_EQ(value, i);
  }
  // total - 101 is the newest dropped record; only the last 100 remain readable.
  for (int i : {0, 65536, total - 101}) {
    int value = -1;
    EXPECT_EQ(flow.Get(i, &value, sizeof value), -1) << i;
  }
  for (int i = total - 100; i < total; ++i) {
    int value = -1;
    ASSERT_EQ(flow.Get(i, &value, sizeof value), static_cast<int>(sizeof value));
    EXPECT_EQ(value, i);
  }
}

TEST(CachedFlowTest, AttachReloadsTheUnderFlow) {
  CCachedFlow flow(true, 2, 100);
  AppendRecord(flow, 99);  // replaced by the under flow's records
  TestFlow* under = new TestFlow;
  under->phase = 7;
  for (int i = 0; i < 5; ++i) {
    under->Append(RecordOf(i).data(), static_cast<int>(RecordOf(i).size()));
  }
  // Attaching discards cached record 99 and reloads from the under flow, taking its 5 records and
  // phase 7 without writing anything back; bound 2 leaves only records 3 and 4 cached.
  EXPECT_EQ(flow.AttachUnderFlow(under), 0);
  EXPECT_EQ(flow.GetCount(), 5);
  EXPECT_EQ(flow.GetCommPhaseNo(), 7);
  EXPECT_EQ(under->GetCount(), 5);  // nothing written back
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Read(flow, i), RecordOf(i));  // 0 to 2 come from the under flow
  }
  // Only the last two are cached: dropping them leaves the under flow's.
  EXPECT_TRUE(flow.PopFront());
  EXPECT_TRUE(flow.PopFront());
  // Only cached records can be popped, so a third pop fails.
  EXPECT_FALSE(flow.PopFront());
  EXPECT_EQ(Read(flow, 4), RecordOf(4));
}

TEST(CachedFlowTest, WipedPopLeavesNoByteOfTheRecordInTheStore) {
  CCachedFlow flow(false, 0, 100);
  const std::string secret = "secret-record-bytes";
  ASSERT_EQ(flow.Append(secret.data(), static_cast<int>(secret.size())), 0);
  ASSERT_EQ(flow.Append("next", 4), 1);
  auto stored = [&flow](const std::string& bytes) {
    bool found = false;
    flow.ForEachStoreChunk([&](const char* data, int size) {
      found = found || std::search(data, data + size, bytes.begin(), bytes.end()) != data + size;
    });
    return found;
  };
  EXPECT_TRUE(stored(secret));
  // PopFrontWiped drops the head record and overwrites its bytes in the store, so no chunk holds a
  // copy, while the next record still reads under index 1.
  EXPECT_TRUE(flow.PopFrontWiped());
  EXPECT_FALSE(stored(secret));
  EXPECT_TRUE(stored("next"));
  EXPECT_EQ(Read(flow, 1), "next");
  EXPECT_TRUE(flow.PopFrontWiped());
  EXPECT_FALSE(flow.PopFrontWiped());
}

TEST(CachedFlowTest, SyncUnderFlowCatchesUpRecordByRecord) {
  CCachedFlow flow(false, 0, 100);
  TestFlow* under = new TestFlow;
  flow.AttachUnderFlow(under);
  for (int i = 0; i < 3; ++i) {
    AppendRecord(flow, i);
  }
  EXPECT_EQ(under->GetCount(), 0);  // no write-through
  // SyncUnderFlow takes only the under flow's next index: 1 is refused while it holds none, then 0
  // and 1 succeed, and 3 is refused since 2 is next.
  EXPECT_EQ(flow.SyncUnderFlow(1), -1);
  EXPECT_EQ(flow.SyncUnderFlow(0), 0);
  EXPECT_EQ(flow.SyncUnderFlow(1), 0);
  EXPECT_EQ(flow.SyncUnderFlow(3), -1);
  EXPECT_EQ(under->records, (std::vector<std::string>{RecordOf(0), RecordOf(1)}));
  CCachedFlow alone(false, 0, 100);
  AppendRecord(alone, 0);
  EXPECT_EQ(alone.SyncUnderFlow(0), -1);
}

TEST(CachedFlowTest, PhaseChangeEmptiesAndAlwaysReachesTheUnderFlow) {
  CCachedFlow flow(true, 0, 100);
  TestFlow* under = new TestFlow;
  flow.AttachUnderFlow(under);
  AppendRecord(flow, 0);
  // The same phase keeps the cached record but is still passed to the under flow.
  flow.SetCommPhaseNo(0);
  EXPECT_EQ(flow.GetCount(), 1);
  EXPECT_EQ(under->phaseCalls, 1);
  flow.SetCommPhaseNo(5);
  // A new phase empties the cache; TestFlow empties itself too, so the next append is index 0 on
  // both.
  EXPECT_EQ(flow.GetCount(), 0);
  EXPECT_EQ(flow.GetCommPhaseNo(), 5);
  EXPECT_EQ(under->phaseCalls, 2);
  EXPECT_EQ(under->phase, 5);
  EXPECT_EQ(AppendRecord(flow, 1), 0);
  EXPECT_EQ(under->records, (std::vector<std::string>{RecordOf(1)}));
}

TEST(CachedFlowTest, CachedFileFlowResumesItsFile) {
  TempDir dir;
  {
    // This flow is destroyed at the end of the block after writing 120 records to file f; the
    // second flow reopens it with write-through and bound 10 and sees all 120.
    CCachedFileFlow flow("f", dir.Path().c_str(), false, 0, 100);
    for (int i = 0; i < 120; ++i) {
      ASSERT_EQ(AppendRecord(flow, i), i);
    }
  }
  CCachedFileFlow flow("f", dir.Path().c_str(), true, 10, 100);
  EXPECT_EQ(flow.GetCount(), 120);
  for (int i : {0, 109, 110, 119}) {
    EXPECT_EQ(Read(flow, i), RecordOf(i));
  }
  EXPECT_EQ(AppendRecord(flow, 120), 120);
  EXPECT_EQ(flow.GetUnderCount(), 121);
  // A plain file flow on the same file sees record 120, so the append was written through.
  CFileFlow file("f", dir.Path().c_str(), true);
  EXPECT_EQ(Read(file, 120), RecordOf(120));
}

TEST(CachedFlowTest, CachedFileFlowAttachesNoOtherFlow) {
  TempDir dir;
  CCachedFileFlow flow(3, dir.Path().c_str(), false, 0, 100);
  int line = SourceLineOf("src/datastruct/CachedFileFlow.cpp", "can't attach under flow");
  // A file-backed flow rejects any other under flow with a fatal DesignError, so the attach runs
  // in a child.
  ChildResult r = RunInChild([&] { flow.AttachUnderFlow(new TestFlow); });
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.out, "DesignError:CCachedFileFlow can't attach under flow in line " +
                       std::to_string(line) + " of file src/datastruct/CachedFileFlow.cpp\n");
}

// SIGUSR1 deliveries, counted on the notify thread.
std::atomic<int> g_wakeUps{0};
std::atomic<pthread_t> g_wokenThread{0};

// Runs in whichever thread takes SIGUSR1; it does only atomic stores, and the thread ID shows
// which thread was signalled.
void CountWakeUp(int) {
  g_wakeUps.fetch_add(1);
  g_wokenThread.store(pthread_self());
}

class CachedFlowSignalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler is installed with no flags; TearDown restores the previous one, so other tests
    // keep their SIGUSR1 handling.
    struct sigaction action {};
    action.sa_handler = CountWakeUp;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &m_previous), 0);
    g_wakeUps = 0;
    g_wokenThread = 0;
  }
  void TearDown() override { sigaction(SIGUSR1, &m_previous, nullptr); }

  // Waits (bounded) until count deliveries have been seen.
  static bool WaitForWakeUps(int count) {
    // The 10-second bound makes a lost signal fail the wait rather than hang it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_wakeUps.load() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    return g_wakeUps.load() >= count;
  }

  struct sigaction m_previous {};
};

// Waits 1 ms in select, as a reactor does; SIGUSR1 cuts the wait short.
void WaitLikeAReactor() {
  struct timeval timeout = {0, 1000};
  // With no descriptors select only waits, so the 1 ms timeout or a signal ends it.
  select(0, nullptr, nullptr, nullptr, &timeout);
}

// Waits until stopped; stopped and joined at the latest when destroyed.
class IdleThread : public CThread {
 public:
  // Stopping and joining on destruction keeps a failed ASSERT from leaving the thread running past
  // its object.
  ~IdleThread() override { Stop(); }
  // m_created records whether the thread started, so Stop joins only a started thread.
  bool Create() override { return m_created = CThread::Create(); }
  void Run() override {
    while (!m_stop.load()) {
      WaitLikeAReactor();
    }
  }
  void Stop() {
    // exchange makes only the first Stop call join.
    if (!m_stop.exchange(true) && m_created) {
      Join();
    }
  }

 private:
  std::atomic<bool> m_stop{false};
  bool m_created = false;
};

TEST_F(CachedFlowSignalTest, EveryAppendWakesTheNotifyThreadOnce) {
  CCachedFlow flow(false, 0, 100);
  IdleThread notified;
  flow.SetNotifyThread(&notified);
  // Before the thread runs, the flow reads its ID as 0 and appends send no signal.
  EXPECT_EQ(flow.GetNotifyThreadID(), 0u);
  AppendRecord(flow, 0);  // not started yet: nothing is sent
  ASSERT_TRUE(notified.Create());
  ASSERT_TRUE(WaitUntil([&flow] { return flow.GetNotifyThreadID() != 0; }));
  for (int i = 1; i <= 5; ++i) {
    AppendRecord(flow, i);
    // Each append after the start must add exactly one wake-up, so i appends give i.
    ASSERT_TRUE(WaitForWakeUps(i)) << i;
  }
  EXPECT_EQ(g_wokenThread.load(), flow.GetNotifyThreadID());
  // A refused append signals nothing.
  CCachedFlow refusing(false, 1, 4);
  refusing.SetNotifyThread(&notified);
  // Bound 1 and 4-byte chunks refuse the 8-byte record; after 20 ms the count must still be 5.
  EXPECT_EQ(refusing.Append("too long", 8), -1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(g_wakeUps.load(), 5);
  notified.Stop();
}

struct TRecord {
  int writer;
  int sequence;
};

// Reads every record once, in order, as the notify thread; gives up after
// 30 s, so that a lost record fails the test rather than hanging it.
class ReaderThread : public CThread {
 public:
  ReaderThread(CCachedFlow& flow, int total) : m_flow(flow), m_total(total) {}
  void Run() override {
    // The next index to read is records.size(), so each record is read once and in order.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (static_cast<int>(records.size()) < m_total &&
           std::chrono::steady_clock::now() < deadline) {
      TRecord record;
      int length = m_flow.Get(static_cast<int>(records.size()), &record, sizeof record);
      // A negative length means the record is not appended yet: wait until a SIGUSR1 or the 1 ms
      // timeout, then try again.
      if (length < 0) {
        WaitLikeAReactor();
        continue;
      }
      EXPECT_EQ(length, static_cast<int>(sizeof record));
      records.push_back(record);
    }
  }
  std::vector<TRecord> records;

 private:
  CCachedFlow& m_flow;
  int m_total;
};

TEST_F(CachedFlowSignalTest, ConcurrentAppendersDeliverEveryRecordOnceInOrder) {
  const int kWriters = 4;
  const int kPerWriter = 5000;
  // No bound and no under flow, so all 20,000 records stay readable from the cache.
  CCachedFlow flow(false, 0, 4096);
  ReaderThread reader(flow, kWriters * kPerWriter);
  flow.SetNotifyThread(&reader);
  ASSERT_TRUE(reader.Create());
  // Appends made before the reader has started send no signal; wait for it so
  // that the wake-ups below are certain.
  ASSERT_TRUE(WaitUntil([&reader] { return reader.GetRunningThreadId() != 0; }));
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&flow, w] {
      for (int s = 0; s < kPerWriter; ++s) {
        TRecord record{w, s};
        flow.Append(&record, sizeof record);
      }
    });
  }
  for (std::thread& writer : writers) {
    writer.join();
  }
  ASSERT_TRUE(reader.Join());
  ASSERT_EQ(reader.records.size(), static_cast<size_t>(kWriters * kPerWriter));
  std::vector<int> next(kWriters, 0);
  for (const TRecord& record : reader.records) {
    ASSERT_GE(record.writer, 0);
    ASSERT_LT(record.writer, kWriters);
    // One writer's appends are sequential, so its sequence numbers must appear as 0, 1, 2 and on
    // in the reader's order, however the writers interleave.
    ASSERT_EQ(record.sequence, next[static_cast<size_t>(record.writer)]++);
  }
  EXPECT_EQ(flow.GetCount(), kWriters * kPerWriter);
  // At least one append must have woken the reader.
  EXPECT_GT(g_wakeUps.load(), 0);
}

}  // namespace
