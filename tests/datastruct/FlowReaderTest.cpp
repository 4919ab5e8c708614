/*
 * Tests CFlowReader, which reads the records of an attached CFlow in order and tracks the sequence
 * number to read next. CTestFlow is an in-memory flow that counts every Get call and can refuse a
 * set number of them with -7. Read wraps GetNext into a string and can hand back the raw result.
 * The tests cover how the next index advances, a start past the current count, a phase change, a
 * bounded flow that drops records once read, refused reads, an absent or detached flow, and
 * reading into a package window. A reader reads nothing until AttachFlow is called, and it sees
 * records appended after attaching.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "datastruct/CachedFlow.h"
#include "datastruct/FlowReader.h"
#include "datastruct/Package.h"

namespace {

// A flow in memory whose Get can be made to refuse.
class CTestFlow : public CFlow {
 public:
  int GetCount() override { return static_cast<int>(m_records.size()); }
  unsigned short GetCommPhaseNo() override { return m_phase; }
  // Each call is counted before the refusal check, so m_gets includes refused calls. A refusal
  // uses up one of m_refuse. at() throws on an index outside the records. A record longer than
  // size returns -2 and copies nothing.
  int Get(int index, void* buffer, int size) override {
    ++m_gets;
    if (m_refuse > 0) {
      --m_refuse;
      return -7;
    }
    const std::string& r = m_records.at(static_cast<size_t>(index));
    if (static_cast<int>(r.size()) > size) {
      return -2;
    }
    memcpy(buffer, r.data(), r.size());
    return static_cast<int>(r.size());
  }
  // Only a different phase clears the records, so records appended afterwards are numbered from 0
  // again. Setting the current phase keeps them.
  void SetCommPhaseNo(unsigned short phase) override {
    if (phase != m_phase) {
      m_records.clear();
    }
    m_phase = phase;
  }
  // resize also grows the list with empty records when count is above the current size, and the
  // call always reports success.
  bool Truncate(int count) override {
    m_records.resize(static_cast<size_t>(count));
    return true;
  }
  int Append(const void* data, int length) override {
    m_records.emplace_back(static_cast<const char*>(data), static_cast<size_t>(length));
    // Returns the new record's position, e.g. 0 for the first record appended.
    return GetCount() - 1;
  }
  int* GetCountPtr() override { return nullptr; }

  void AppendText(const std::string& text) { Append(text.data(), static_cast<int>(text.size())); }

  std::vector<std::string> m_records;
  unsigned short m_phase = 0;
  // Number of upcoming Get calls to refuse.
  int m_refuse = 0;
  int m_gets = 0;
};

// The 64-byte buffer bounds the record length that can be read. A negative result gives an empty
// string, so callers pass result to tell -1 (no record) from other failures.
std::string Read(CFlowReader& reader, int* result = nullptr) {
  char buffer[64];
  int n = reader.GetNext(buffer, sizeof buffer);
  if (result != nullptr) {
    *result = n;
  }
  return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

TEST(FlowReaderTest, NextIndexIsTheSequenceNumberOfTheRecordJustRead) {
  CTestFlow flow;
  flow.AppendText("r0");
  flow.AppendText("r1");
  CFlowReader reader;
  EXPECT_EQ(reader.AttachFlow(&flow, 0), 0);
  EXPECT_EQ(reader.GetNextIndex(), 0);
  EXPECT_EQ(Read(reader), "r0");
  EXPECT_EQ(reader.GetNextIndex(), 1);  // record 0 is number 1
  EXPECT_EQ(Read(reader), "r1");
  EXPECT_EQ(reader.GetNextIndex(), 2);
  // Past the last record GetNext returns -1, and the index stays at 2 so the next append is read.
  int result = 0;
  Read(reader, &result);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(reader.GetNextIndex(), 2);
}

// Start 5 with three records: the reads at counts 3, 4 and 5 each return -1, and after r5 is
// appended (count 6) the read returns r5.
TEST(FlowReaderTest, StartBeyondTheCountWaitsForTheRecord) {
  CTestFlow flow;
  for (int i = 0; i < 3; ++i) {
    flow.AppendText("r" + std::to_string(i));
  }
  CFlowReader reader;
  reader.AttachFlow(&flow, 5);
  int result = 0;
  for (int i = 3; i < 6; ++i) {
    Read(reader, &result);
    EXPECT_EQ(result, -1) << "count " << flow.GetCount();
    flow.AppendText("r" + std::to_string(i));
  }
  EXPECT_EQ(Read(reader), "r5");
  EXPECT_EQ(reader.GetNextIndex(), 6);
  // The reader checks the count before calling Get, so only the successful read reaches the flow.
  EXPECT_EQ(flow.m_gets, 1);  // nothing was asked of the flow before
}

TEST(FlowReaderTest, NewPhaseRestartsAtRecordZero) {
  CTestFlow flow;
  flow.SetCommPhaseNo(7306);
  for (int i = 0; i < 4; ++i) {
    flow.AppendText("old" + std::to_string(i));
  }
  CFlowReader reader;
  // Starting at 3 reads old3, the last record of phase 7306.
  reader.AttachFlow(&flow, 3);
  EXPECT_EQ(Read(reader), "old3");
  // The new phase clears the records. The reader notices the changed phase and reads from record 0
  // instead of continuing at 4.
  flow.SetCommPhaseNo(7307);
  flow.AppendText("new0");
  flow.AppendText("new1");
  EXPECT_EQ(Read(reader), "new0");
  EXPECT_EQ(reader.GetNextIndex(), 1);
  EXPECT_EQ(Read(reader), "new1");
}

// A bounded cached flow that drops each record once it has been read, as a
// request flow does.
class CReadOnceFlow : public CCachedFlow {
 public:
  static const int kBound = 3;
  CReadOnceFlow() : CCachedFlow(false, kBound, 1024) {}
  // A successful read removes the oldest cached record with PopFront, so the cache holds at most
  // kBound unread records while the sequence numbers keep rising.
  int Get(int index, void* buffer, int size) override {
    const int length = CCachedFlow::Get(index, buffer, size);
    if (length >= 0) {
      PopFront();
    }
    return length;
  }
};

// Each phase appends 4 batches of kBound records. Append returns the sequence number (0 to 11)
// even though earlier records were dropped, and the reader's index follows that number. In the
// second phase both restart at 0.
TEST(FlowReaderTest, BoundedFlowDroppedAfterEachReadIsNumberedWithoutGapsAcrossANewPhase) {
  CReadOnceFlow flow;
  CFlowReader reader;
  reader.AttachFlow(&flow, 0);
  for (unsigned short phase : {7306, 7307}) {
    flow.SetCommPhaseNo(phase);
    int appended = 0;
    for (int batch = 0; batch < 4; ++batch) {
      // The bound is full before the reader drains it.
      for (int i = 0; i < CReadOnceFlow::kBound; ++i, ++appended) {
        const std::string record = std::to_string(phase) + ":" + std::to_string(appended);
        ASSERT_EQ(flow.Append(record.data(), static_cast<int>(record.size())), appended);
      }
      // Reads the batch just appended, e.g. records 3 to 5 in the second batch.
      for (int read = appended - CReadOnceFlow::kBound; read < appended; ++read) {
        EXPECT_EQ(Read(reader), std::to_string(phase) + ":" + std::to_string(read));
        EXPECT_EQ(reader.GetNextIndex(), read + 1) << "the sequence number of the record";
      }
    }
    int result = 0;
    // After all 12 records the flow has nothing more, so the read gives -1.
    EXPECT_EQ(Read(reader, &result), "");
    EXPECT_EQ(result, -1);
  }
}

TEST(FlowReaderTest, RefusedReadIsRetriedNotSkipped) {
  CTestFlow flow;
  flow.AppendText("r0");
  flow.AppendText("r1");
  CFlowReader reader;
  reader.AttachFlow(&flow, 0);
  // The next two Get calls are refused.
  flow.m_refuse = 2;
  int result = 0;
  Read(reader, &result);
  EXPECT_EQ(result, -7);
  Read(reader, &result);
  EXPECT_EQ(result, -7);
  // Refused reads leave the index at 0, so the third read still returns r0.
  EXPECT_EQ(reader.GetNextIndex(), 0);
  EXPECT_EQ(Read(reader), "r0");
  EXPECT_EQ(Read(reader), "r1");
}

// With no flow, both GetNext forms fail: -1 for a buffer and false for a package.
TEST(FlowReaderTest, WithoutAFlowNothingIsRead) {
  CFlowReader reader;
  int result = 0;
  Read(reader, &result);
  EXPECT_EQ(result, -1);
  CPackage package;
  package.ConstructAllocate(64, 0);
  package.AllocateMax();
  EXPECT_FALSE(reader.GetNext(&package));

  CTestFlow flow;
  flow.AppendText("r0");
  reader.AttachFlow(&flow, 0);
  // After detaching, the reader behaves as if it never had a flow, even though r0 is still there.
  reader.DetachFlow();
  Read(reader, &result);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(flow.m_records.size(), 1u);  // detaching leaves the flow alone
}

// A package whose validation the reader must call.
class CCountingPackage : public CPackage {
 public:
  // Counts each call and accepts whatever was read by returning the current Length().
  int ValidPackage() override {
    ++m_validated;
    return Length();
  }
  int m_validated = 0;
};

TEST(FlowReaderTest, ReadsIntoAPackageWindow) {
  CTestFlow flow;
  flow.AppendText("hello");
  flow.AppendText(std::string(40, 'x'));
  CFlowReader reader;
  reader.AttachFlow(&flow, 0);
  CCountingPackage package;
  package.ConstructAllocate(32, 8);
  ASSERT_NE(package.AllocateMax(), nullptr);
  // A successful read calls ValidPackage once and moves the index past record 0.
  ASSERT_TRUE(reader.GetNext(&package));
  EXPECT_EQ(std::string(package.Address(), static_cast<size_t>(package.Length())), "hello");
  EXPECT_EQ(package.m_validated, 1);
  EXPECT_EQ(reader.GetNextIndex(), 1);
  // The second record does not fit the window: the flow's refusal stands.
  package.AllocateMax();
  EXPECT_FALSE(reader.GetNext(&package));
  // The failed read neither validates the package nor advances the index.
  EXPECT_EQ(package.m_validated, 1);
  EXPECT_EQ(reader.GetNextIndex(), 1);
}

}  // namespace
