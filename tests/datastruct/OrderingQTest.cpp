/*
 * Checks the reorder queue that accepts numbered records in any order and gives them out only in
 * sequence. A record is accepted when its number lies in the window from the next expected number
 * onward, is not already held and fits a chunk. QueueFront returns the record for the next number
 * or null while it is missing, and DeQueue moves the next number on either way. That way a missing
 * number can be given up. A random run is compared against a map-based model for every window size
 * from 1 to 64.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "datastruct/OrderingQ.h"

namespace {

bool Put(COrderingQ& queue, int number, const std::string& text) {
  // EnQueue takes the bytes and their length; its bool result says whether the record was
  // accepted.
  return queue.EnQueue(number, text.data(), static_cast<int>(text.size()));
}

// Takes every record that is in order now.
std::vector<std::string> Drain(COrderingQ& queue) {
  std::vector<std::string> out;
  int length = -1;
  // Stops at the first gap: QueueFront gives null once the next number has no record.
  while (char* data = queue.QueueFront(length)) {
    out.emplace_back(data, static_cast<size_t>(length));
    queue.DeQueue();
  }
  return out;
}

TEST(OrderingQTest, ANewQueueAcceptsOneWindowOfNumbers) {
  COrderingQ queue(4, 64);
  // The next number starts at 1, so a window of 4 accepts only 1 to 4; 0, 5 and -1 fall outside.
  EXPECT_FALSE(Put(queue, 0, "x"));
  EXPECT_FALSE(Put(queue, 5, "x"));
  EXPECT_FALSE(Put(queue, -1, "x"));
  for (int n = 1; n <= 4; n++) EXPECT_TRUE(Put(queue, n, "x")) << n;
}

TEST(OrderingQTest, RecordsComeOutInSequenceOrder) {
  COrderingQ queue(4, 64);
  EXPECT_TRUE(Put(queue, 3, "three"));
  EXPECT_TRUE(Put(queue, 1, "one"));
  int length = -7;
  EXPECT_EQ(Drain(queue), std::vector<std::string>{"one"});
  EXPECT_EQ(queue.QueueFront(length), nullptr);
  EXPECT_EQ(length, -7);  // untouched while 2 is missing
  EXPECT_TRUE(Put(queue, 2, "two"));
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{"two", "three"}));
  // 1, 2 and 3 went out, so 4 is expected next.
  EXPECT_EQ(queue.GetNextSequenceNo(), 4);
}

TEST(OrderingQTest, ANumberIsTakenOnce) {
  COrderingQ queue(4, 64);
  EXPECT_TRUE(Put(queue, 2, "first"));
  EXPECT_FALSE(Put(queue, 2, "second"));
  // Dropping the front while its record is present does not lose the record: it still comes out
  // below.
  queue.DeQueue();
  EXPECT_EQ(Drain(queue), std::vector<std::string>{"first"});
}

TEST(OrderingQTest, DeQueueGivesAMissingNumberUp) {
  COrderingQ queue(4, 64);
  Put(queue, 2, "two");
  queue.DeQueue();
  // Nothing was held for 1, so DeQueue gave it up and 2 became the next number.
  EXPECT_EQ(queue.GetNextSequenceNo(), 2);
  EXPECT_FALSE(Put(queue, 1, "late"));
  EXPECT_EQ(Drain(queue), std::vector<std::string>{"two"});
  // After 2 went out the next number is 3 and the window covers 3 to 6.
  EXPECT_TRUE(Put(queue, 6, "six"));  // the window moved with the numbers
}

TEST(OrderingQTest, ARecordLargerThanAChunkIsRefused) {
  // Chunks of 8 bytes, so 8 is the largest record accepted.
  COrderingQ queue(4, 8);
  EXPECT_FALSE(Put(queue, 1, std::string(9, 'x')));
  EXPECT_TRUE(Put(queue, 1, std::string(8, 'y')));
  EXPECT_EQ(Drain(queue), std::vector<std::string>{std::string(8, 'y')});
}

TEST(OrderingQTest, ClearStartsAgainAtOne) {
  COrderingQ queue(4, 64);
  Put(queue, 1, "a");
  Put(queue, 3, "c");
  queue.DeQueue();
  queue.Clear();
  EXPECT_EQ(queue.GetNextSequenceNo(), 1);
  EXPECT_TRUE(Put(queue, 1, "again"));
  EXPECT_EQ(Drain(queue), std::vector<std::string>{"again"});
}

TEST(OrderingQTest, TheWindowTestHoldsAtTheLargestNumbers) {
  COrderingQ queue(4, 64);
  EXPECT_FALSE(Put(queue, INT_MAX, "far"));  // beyond the window of 1
  queue.Clear(INT_MAX - 2);
  // The window of 4 now covers INT_MAX - 2 up to INT_MAX, and INT_MIN is not taken as the number
  // after INT_MAX.
  EXPECT_TRUE(Put(queue, INT_MAX, "max"));   // next + 2, within the window
  EXPECT_FALSE(Put(queue, INT_MIN, "wrapped"));
  EXPECT_TRUE(Put(queue, INT_MAX - 2, "a"));
  EXPECT_EQ(Drain(queue), std::vector<std::string>{"a"});
  // Gives up INT_MAX - 1, which never arrived, so INT_MAX becomes the front.
  queue.DeQueue();
  EXPECT_EQ(Drain(queue), std::vector<std::string>{"max"});
  EXPECT_FALSE(Put(queue, INT_MAX, "again"));  // past every number
  EXPECT_FALSE(Put(queue, INT_MIN, "wrapped"));
}

// Random arrivals within the window, duplicates and give-ups, checked
// against a plain model of what must come out.
TEST(OrderingQTest, RandomArrivalsMatchAModel) {
  // A fixed seed makes every run draw the same steps.
  std::mt19937 random(20211224);
  for (int window = 1; window <= 64; window++) {
    COrderingQ queue(window, 97);
    std::map<long long, std::string> held;
    long long next = 1;
    for (int step = 0; step < 3000; step++) {
      int action = static_cast<int>(random() % 10);
      if (action < 7) {
        // Numbers range from next - 2 to next + window + 1, so values below, inside and above the
        // window all occur; long long keeps next + window from overflowing.
        long long number = next - 2 + static_cast<long long>(random() % (window + 4));
        std::string text(random() % 40, static_cast<char>('a' + number % 26));
        text += std::to_string(number);
        // What the queue must answer: inside the window and not already held.
        bool expected = number >= next && number < next + window && held.count(number) == 0;
        ASSERT_EQ(Put(queue, static_cast<int>(number), text), expected)
            << "window " << window << " step " << step;
        if (expected) held[number] = text;
      } else if (action < 9) {
        int length = -1;
        char* data = queue.QueueFront(length);
        auto found = held.find(next);
        // A record must be at the front exactly when the model holds the next number.
        ASSERT_EQ(data != nullptr, found != held.end()) << "window " << window;
        if (data != nullptr) {
          ASSERT_EQ(std::string(data, static_cast<size_t>(length)), found->second);
          held.erase(found);
          queue.DeQueue();
          ++next;
        }
      } else {
        held.erase(next);  // given up
        queue.DeQueue();
        ++next;
      }
      ASSERT_EQ(queue.GetNextSequenceNo(), next);
    }
  }
}

}  // namespace
