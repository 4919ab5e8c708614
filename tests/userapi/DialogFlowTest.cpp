// The request flow: packages read once in order and dropped, at most 10000
// waiting unread, and a wake-up of the notify thread on every append.
#include <gtest/gtest.h>

#include <string>

#include "userapi/VorelQdxcUserDialogFlow.h"

namespace {

std::string Record(int i) { return "package-" + std::to_string(i); }

int Read(CVorelQdxcUserDialogFlow& flow, int index, std::string* out) {
  char buffer[64];
  const int length = flow.Get(index, buffer, sizeof buffer);
  if (length >= 0) out->assign(buffer, static_cast<size_t>(length));
  return length;
}

TEST(DialogFlowTest, ReadsEachRecordOnceInOrder) {
  CVorelQdxcUserDialogFlow flow;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(flow.Append(Record(i).data(), static_cast<int>(Record(i).size())), i);
  }
  EXPECT_EQ(flow.GetCount(), 3);
  std::string got;
  EXPECT_EQ(Read(flow, 0, &got), static_cast<int>(Record(0).size()));
  EXPECT_EQ(got, Record(0));
  // Dropped once read.
  EXPECT_LT(Read(flow, 0, &got), 0);
  EXPECT_EQ(Read(flow, 1, &got), static_cast<int>(Record(1).size()));
  EXPECT_EQ(got, Record(1));
  EXPECT_EQ(flow.GetCount(), 3);
}

TEST(DialogFlowTest, TenThousandUnreadThenRefusedUntilOneIsRead) {
  CVorelQdxcUserDialogFlow flow;
  for (int i = 0; i < CVorelQdxcUserDialogFlow::kMaxUnread; ++i) {
    ASSERT_EQ(flow.Append("abc", 3), i);
  }
  EXPECT_TRUE(flow.IsFull());
  EXPECT_EQ(flow.Append("abc", 3), -1);
  EXPECT_EQ(flow.GetCount(), CVorelQdxcUserDialogFlow::kMaxUnread);
  std::string got;
  EXPECT_EQ(Read(flow, 0, &got), 3);
  EXPECT_FALSE(flow.IsFull());
  EXPECT_EQ(flow.Append("xyz", 3), CVorelQdxcUserDialogFlow::kMaxUnread);
  // The oldest unread record is still there: nothing was dropped unread.
  EXPECT_EQ(Read(flow, 1, &got), 3);
  EXPECT_EQ(got, "abc");
}

}  // namespace
