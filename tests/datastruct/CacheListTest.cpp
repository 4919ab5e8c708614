/*
 * Tests a FIFO byte queue kept in fixed-size chunks. PushBack copies a record whole into the tail
 * chunk or into another one and returns where the record lies. GetData shows the contiguous bytes
 * at the head, and PopFront consumes bytes from the head chunk alone. The tests check chunk
 * boundaries, reuse of emptied chunks and refusal of oversize or negative lengths. A random run
 * checks that the queue matches a byte deque and that pushed bytes stay in place until consumed.
 */
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "datastruct/CacheList.h"

namespace {

std::string Bytes(int length, char fill) { return std::string(static_cast<size_t>(length), fill); }

TEST(CacheListTest, SecondRecordThatDoesNotFitGoesToNewChunk) {
  CCacheList list(100);
  std::string a = Bytes(60, 'a');
  std::string b = Bytes(60, 'b');
  char* first = list.PushBack(a.data(), 60);
  // 60 + 60 exceeds the 100-byte chunk, so the second record is not placed right behind the first.
  char* second = list.PushBack(b.data(), 60);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first + 60);
  int length = 1000;
  // GetData takes the wanted length and lowers it to what lies contiguous at the head, here the
  // first chunk's 60 bytes rather than the 1000 asked for.
  EXPECT_EQ(list.GetData(length), first);
  EXPECT_EQ(length, 60);
  EXPECT_EQ(std::string(first, 60), a);
  EXPECT_EQ(std::string(second, 60), b);
}

TEST(CacheListTest, EmptiedSingleChunkIsReusedFromItsBeginning) {
  CCacheList list(100);
  std::string a = Bytes(60, 'a');
  char* first = list.PushBack(a.data(), 60);
  EXPECT_EQ(list.PopFront(60), 60);
  EXPECT_TRUE(list.IsEmpty());
  // Once the only chunk is drained, writing starts again at its beginning, so the same record
  // lands at the same address.
  EXPECT_EQ(list.PushBack(a.data(), 60), first);
}

// A queue filled and drained in turn reuses the chunk it emptied instead of
// asking for a new one: the next chunk's records land where the old ones were.
TEST(CacheListTest, EmptiedHeadChunkIsKeptForTheNextChunk) {
  CCacheList list(100);
  const std::string a = Bytes(60, 'a');
  char* first = list.PushBack(a.data(), 60);
  char* second = list.PushBack(a.data(), 60);  // a second chunk
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(list.PopFront(60), 60);  // the head chunk empties and is retired
  const std::string c = Bytes(60, 'c');
  char* third = list.PushBack(c.data(), 60);  // does not fit behind the second
  EXPECT_EQ(third, first);
  int length = 1000;
  // The second chunk is the head now; after it drains, the head moves to the reused chunk that
  // holds c.
  EXPECT_EQ(list.GetData(length), second);
  EXPECT_EQ(list.PopFront(60), 60);
  length = 1000;
  const char* rest = list.GetData(length);
  EXPECT_EQ(std::string(rest, static_cast<size_t>(length)), c);
}

TEST(CacheListTest, PopFrontConsumesOnlyTheHeadChunk) {
  CCacheList list(100);
  std::string a = Bytes(60, 'a');
  std::string b = Bytes(70, 'b');
  list.PushBack(a.data(), 60);
  char* second = list.PushBack(b.data(), 70);
  EXPECT_EQ(list.PopFront(10), 10);
  // Only the 50 bytes left in the head chunk are taken, not the 70 behind them, so a caller must
  // loop to consume more than one chunk.
  EXPECT_EQ(list.PopFront(500), 50);
  // The emptied head was freed: the second chunk is the head now.
  int length = 500;
  EXPECT_EQ(list.GetData(length), second);
  EXPECT_EQ(length, 70);
  EXPECT_EQ(list.PopFront(500), 70);
  EXPECT_TRUE(list.IsEmpty());
  // An empty queue pops nothing and returns 0.
  EXPECT_EQ(list.PopFront(5), 0);
}

TEST(CacheListTest, IsEmptyFollowsTheContent) {
  CCacheList list(100);
  EXPECT_TRUE(list.IsEmpty());
  int length = 7;
  // On an empty queue GetData returns nullptr and leaves the length argument as it was.
  EXPECT_EQ(list.GetData(length), nullptr);
  EXPECT_EQ(length, 7);
  list.PushBack("xyz", 3);
  EXPECT_FALSE(list.IsEmpty());
  list.PopFront(3);
  EXPECT_TRUE(list.IsEmpty());
}

TEST(CacheListTest, RecordOfExactlyTheChunkSizeFits) {
  CCacheList list(100);
  std::string a = Bytes(100, 'a');
  char* at = list.PushBack(a.data(), 100);
  ASSERT_NE(at, nullptr);
  int length = 100;
  EXPECT_EQ(list.GetData(length), at);
  EXPECT_EQ(length, 100);
}

TEST(CacheListTest, RefusesRecordLongerThanAChunk) {
  CCacheList list(100);
  list.PushBack("ab", 2);
  std::string big = Bytes(101, 'x');
  // A length above the chunk size and a negative length are both refused with nullptr, and the
  // earlier record is left untouched.
  EXPECT_EQ(list.PushBack(big.data(), 101), nullptr);
  EXPECT_EQ(list.PushBack(big.data(), -1), nullptr);
  int length = 1000;
  ASSERT_NE(list.GetData(length), nullptr);
  EXPECT_EQ(length, 2);
}

TEST(CacheListTest, NegativePopChangesNothing) {
  CCacheList list(100);
  list.PushBack("ab", 2);
  // A negative count pops nothing and returns 0.
  EXPECT_EQ(list.PopFront(-5), 0);
  int length = 10;
  list.GetData(length);
  EXPECT_EQ(length, 2);
}

TEST(CacheListTest, ClearLeavesOneEmptyChunk) {
  CCacheList list(10);
  for (int i = 0; i < 5; ++i) {
    list.PushBack("abcdefgh", 8);
  }
  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
  // A record of the full 10-byte chunk size fits after Clear, so a chunk with all its room is
  // available.
  char* at = list.PushBack("0123456789", 10);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(std::string(at, 10), "0123456789");
}

// Pushes, peeks and pops at random against a byte deque; pushed records must
// stay where PushBack put them until consumed.
TEST(CacheListTest, RandomOperationsMatchAByteQueue) {
  std::mt19937 random(20240611);
  // Size 1 puts each one-byte record in a chunk of its own; the larger sizes mix records that
  // share a chunk with ones that spill into a new one.
  for (int chunkSize : {1, 7, 64, 1000}) {
    CCacheList list(chunkSize);
    std::deque<char> model;
    struct Pushed {
      char* at;
      std::string bytes;
      size_t offset;  // position of its first byte in the stream
    };
    std::deque<Pushed> live;
    size_t consumed = 0;
    size_t produced = 0;
    for (int step = 0; step < 6000; ++step) {
      int op = static_cast<int>(random() % 3);
      if (op == 0) {
        // Lengths run from 0 to chunkSize + 1, so some pushes are too long and must be refused,
        // while a zero-length push must succeed.
        int length = static_cast<int>(random() % (chunkSize + 2));
        std::string record;
        for (int i = 0; i < length; ++i) {
          record.push_back(static_cast<char>(random()));
        }
        char* at = list.PushBack(record.data(), length);
        if (length > chunkSize) {
          ASSERT_EQ(at, nullptr);
          continue;
        }
        ASSERT_NE(at, nullptr);
        model.insert(model.end(), record.begin(), record.end());
        // Each accepted record is kept with its address and its offset in the byte stream, so its
        // bytes can be checked until fully consumed.
        live.push_back({at, record, produced});
        produced += record.size();
      } else if (op == 1) {
        // want is at least 1, so an empty result can only mean an empty queue, and then length
        // must come back unchanged.
        int want = static_cast<int>(random() % (2 * chunkSize + 2)) + 1;
        int length = want;
        char* data = list.GetData(length);
        if (model.empty()) {
          ASSERT_EQ(data, nullptr);
          ASSERT_EQ(length, want);
          continue;
        }
        ASSERT_NE(data, nullptr);
        ASSERT_GE(length, 1);
        ASSERT_LE(length, want);
        // A peek may return fewer bytes than asked for, but never more than one chunk.
        ASSERT_LE(length, chunkSize);
        ASSERT_TRUE(std::equal(data, data + length, model.begin()));
      } else {
        // want may be 0, which must pop nothing; any other want on a non-empty queue must pop at
        // least one byte.
        int want = static_cast<int>(random() % (2 * chunkSize + 2));
        int n = list.PopFront(want);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, want);
        ASSERT_LE(static_cast<size_t>(n), model.size());
        ASSERT_TRUE(n > 0 || want == 0 || model.empty());
        model.erase(model.begin(), model.begin() + n);
        consumed += static_cast<size_t>(n);
      }
      // A record is retired once consumed reaches its end: one at offset 10 with 5 bytes goes when
      // consumed is 15.
      while (!live.empty() && live.front().offset + live.front().bytes.size() <= consumed) {
        live.pop_front();
      }
      ASSERT_EQ(list.IsEmpty(), model.empty());
      // Every unconsumed byte of a live record is still at its address.
      for (const Pushed& p : live) {
        // Popped bytes may already have been overwritten, so only the record's unconsumed tail is
        // compared.
        size_t skip = consumed > p.offset ? consumed - p.offset : 0;
        ASSERT_EQ(std::string(p.at + skip, p.bytes.size() - skip), p.bytes.substr(skip));
      }
    }
  }
}

}  // namespace
