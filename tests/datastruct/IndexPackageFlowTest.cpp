/*
 * Tests CIndexPackageFlow, which holds a list of indexes into an under flow and serves record i as
 * the under flow's record at the i-th index. Without an under flow, Get fails but the list and its
 * count remain. Once attached, the phase comes from the under flow. Setting a different phase
 * empties the list.
 */
#include <gtest/gtest.h>

#include <string>

#include "datastruct/IndexPackageFlow.h"

namespace {

// Ten records "r0" .. "r9" of phase 20211.
class CTenRecords : public CReadOnlyFlow {
 public:
  int GetCount() override { return 10; }
  unsigned short GetCommPhaseNo() override { return 20211; }
  // Rejects an index outside 0 to 9, or a buffer under 2 bytes, with -1.
  int Get(int index, void* buffer, int size) override {
    if (index < 0 || index >= 10 || size < 2) return -1;
    static_cast<char*>(buffer)[0] = 'r';
    static_cast<char*>(buffer)[1] = static_cast<char>('0' + index);
    return 2;
  }
};

std::string Record(CReadOnlyFlow& flow, int index) {
  char buffer[8];
  int length = flow.Get(index, buffer, sizeof buffer);
  return length < 0 ? "<none>" : std::string(buffer, static_cast<size_t>(length));
}

TEST(IndexPackageFlowTest, ShowsTheChosenRecordsInItsOrder) {
  CTenRecords under;
  CIndexPackageFlow flow;
  // Append returns the position of the new index in the list.
  EXPECT_EQ(flow.Append(5), 0);
  EXPECT_EQ(flow.Append(2), 1);
  EXPECT_EQ(Record(flow, 0), "<none>");  // no under flow yet
  flow.AttachUnderFlow(&under);
  EXPECT_EQ(flow.GetCommPhaseNo(), 20211);
  EXPECT_EQ(flow.GetCount(), 2);
  EXPECT_EQ(Record(flow, 0), "r5");
  EXPECT_EQ(Record(flow, 1), "r2");
  EXPECT_EQ(Record(flow, 2), "<none>");
  EXPECT_EQ(Record(flow, -1), "<none>");
  EXPECT_EQ(flow.GetPackageIndex(1), 2);
  // A position past the list gives -1.
  EXPECT_EQ(flow.GetPackageIndex(2), -1);
  // The name DeatchUnderFlow is used as declared, and the call hands back the flow that was
  // attached.
  EXPECT_EQ(flow.DeatchUnderFlow(), &under);
  EXPECT_EQ(Record(flow, 0), "<none>");
  EXPECT_EQ(flow.GetCount(), 2);
}

TEST(IndexPackageFlowTest, TruncateKeepsTheFirstIndexes) {
  CIndexPackageFlow flow;
  for (int i : {7, 8, 9}) flow.Append(i);
  // Truncating to more than the count keeps all three indexes and still succeeds.
  EXPECT_TRUE(flow.Truncate(5));
  EXPECT_EQ(flow.GetCount(), 3);
  EXPECT_TRUE(flow.Truncate(1));
  EXPECT_EQ(flow.GetCount(), 1);
  EXPECT_EQ(flow.GetPackageIndex(0), 7);
}

TEST(IndexPackageFlowTest, ANewPhaseEmptiesTheFlow) {
  CIndexPackageFlow flow;
  flow.Append(1);
  // Setting 0 keeps the index, while setting 3 empties the list.
  flow.SetCommPhaseNo(0);
  EXPECT_EQ(flow.GetCount(), 1);
  flow.SetCommPhaseNo(3);
  EXPECT_EQ(flow.GetCount(), 0);
  EXPECT_EQ(flow.GetCommPhaseNo(), 3);
}

}  // namespace
