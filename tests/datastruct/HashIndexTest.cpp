/*
 * Tests CHashIndex, which keeps its buckets in a pool taken from a memory region. Each bucket is
 * two pointers wide. The tests check how a requested size maps to a bucket count, that a new
 * table's buckets are zeroed and laid out in id order, that a table built over an existing pool
 * keeps its buckets, and that unusable sizes abort. NewSmallRegion, CBufferAllocator, RunInChild
 * and StopText come from test support.
 */
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <vector>

#include "TestRegions.h"
#include "datastruct/FixMem.h"
#include "datastruct/HashIndex.h"
#include "support/ChildProcess.h"
#include "support/SourceLine.h"

namespace {

TEST(HashIndexTest, BucketCountIsTheFirstPrimeNotBelowTheSize) {
  struct Case {
    int size;
    int buckets;
  };
  // Sizes round up to the next count in a fixed list, not to the nearest prime: 54 goes to 97,
  // 6152 to 12289, and 0 and 1 both give 53.
  const Case cases[] = {{0, 53},    {1, 53},      {53, 53},     {54, 97},
                        {100, 193}, {6151, 6151}, {6152, 12289}};
  for (const Case& c : cases) {
    // A new region for each case keeps the pool counts separate.
    auto region = NewSmallRegion(4 << 20, 64);
    CHashIndex index(c.size, region.get(), false, -1, 0);
    EXPECT_EQ(index.GetBucketCount(), c.buckets) << c.size;
    EXPECT_EQ(index.GetPool()->getCount(), c.buckets) << c.size;
  }
}

TEST(HashIndexTest, NewTableTakesZeroedBucketsInIdOrder) {
  auto region = NewSmallRegion();
  // Dirty the free part of the region, so that zeroes come from the set-up.
  memset(region->GetEmptyAddress(), 0xA5, 70000);
  CHashIndex index(100, region.get(), false, -1, 0);
  CFixMem* pool = index.GetPool();
  for (int i = 0; i < 193; i++) {
    void** bucket = index.GetBucket(i);
    ASSERT_NE(bucket, nullptr) << i;
    // Bucket i starts 2*i pointers after the pool's start address.
    EXPECT_EQ(bucket, static_cast<void**>(pool->getStartAddress()) + 2 * i);
    EXPECT_EQ(bucket[0], nullptr) << i;
    EXPECT_EQ(bucket[1], nullptr) << i;
  }
  // Size 100 gives 193 buckets, so pool object 193 does not exist.
  EXPECT_EQ(pool->getObject(193), nullptr);
}

TEST(HashIndexTest, TakenOverTableKeepsItsBuckets) {
  std::vector<char> buffer(1 << 17);
  CBufferAllocator first(buffer, 16);
  first.init(false);
  CHashIndex index(60, &first, false, -1, 0);
  int marker;
  index.GetBucket(96)[1] = &marker;
  // The second allocator works on the same buffer but with init(true). The index is built with the
  // first pool's block id and true, so it finds the existing 97 buckets instead of new zeroed
  // ones.
  CBufferAllocator second(buffer, 16);
  second.init(true);
  CHashIndex again(60, &second, true, index.GetPool()->getMemoryBlockID(), 1);
  EXPECT_EQ(again.GetPool()->getCount(), 97);
  EXPECT_EQ(again.GetBucket(96)[1], &marker);
}

TEST(HashIndexTest, SizeWithoutAPrimeThatFitsStops) {
  const std::string stop = StopText("RuntimeError", "Too large hash size",
                                    "src/datastruct/HashIndex.cpp", "\"Too large hash size\"");
  // Each size, including negative ones and INT_MAX, runs in a child process so the abort can be
  // checked.
  for (int size : {1610612742, INT_MAX, -1, INT_MIN}) {
    // The stop comes before any memory is asked for.
    ChildResult r = RunInChild([&] { CHashIndex index(size, nullptr, false, -1, 0); });
    EXPECT_TRUE(r.signaled) << size;
    EXPECT_EQ(r.signal, SIGABRT) << size;
    EXPECT_EQ(r.out, stop) << size;
  }
}

}  // namespace
