/*
 * Tests CHashMap with HashInt: 53 buckets with bucket = key mod 53, and each bucket is a chain
 * with the newest node first. Iteration goes bucket by bucket and then along the chain. GetCount
 * counts every entry, including duplicate keys, while GetPoolSize counts the nodes allocated since
 * the last Clear. Erased nodes go on a free list and the most recently freed is reused first. The
 * last test checks the map against a std::map of value stacks over random operations.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

#include "datastruct/HashMap.h"

namespace {

using IntMap = CHashMap<unsigned int, const char*, HashInt>;
using ShortMap = CHashMap<unsigned short, int*, HashInt>;

// Keys are widened to unsigned int so that maps of either key type can be compared against one
// vector.
template <class Map>
std::vector<unsigned int> WalkKeys(const Map& map) {
  std::vector<unsigned int> keys;
  for (const auto& node : map) {
    keys.push_back(node.key);
  }
  return keys;
}

TEST(HashMapTest, BucketIsKeyModulo53) {
  const std::pair<unsigned int, int> cases[] = {
      {0, 0}, {1, 1}, {52, 52}, {53, 0}, {54, 1}, {65535, 27}, {0xFFFFFFFFu, 4294967295u % 53},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HashInt()(c.first, 53), c.second) << c.first;
  }
  unsigned short shortKey = 65535;
  // An unsigned short key lands in the same bucket as the same value as unsigned int.
  EXPECT_EQ(HashInt()(shortKey, 53), 27);
  IntMap map;
  EXPECT_EQ(map.GetBucketCount(), 53);
}

TEST(HashMapTest, EmptyMapFindsNothingAndWalksNothing) {
  IntMap map;
  EXPECT_EQ(map.Find(0), nullptr);
  EXPECT_EQ(map.Find(7), nullptr);
  EXPECT_EQ(map.GetCount(), 0);
  EXPECT_TRUE(map.begin() == map.end());
}

TEST(HashMapTest, SameBucketChainsNewestFirst) {
  IntMap map;
  map.Insert(1, "one");
  map.Insert(54, "fifty-four");
  ASSERT_NE(map.Find(1), nullptr);
  ASSERT_NE(map.Find(54), nullptr);
  EXPECT_STREQ(*map.Find(1), "one");
  EXPECT_STREQ(*map.Find(54), "fifty-four");
  EXPECT_EQ(map.Find(107), nullptr);  // same bucket, absent
  // 1 and 54 share bucket 1, and 54 was inserted last, so it comes first.
  EXPECT_EQ(WalkKeys(map), (std::vector<unsigned int>{54, 1}));
}

TEST(HashMapTest, WalkGoesByBucketThenNewestFirst) {
  ShortMap map;
  // 65535 and 27 share bucket 27; 26 and 28 are their neighbours.
  for (unsigned short key : {28, 27, 65535, 26, 80}) {  // 80 is bucket 27 too
    map.Insert(key, nullptr);
  }
  // Bucket 27 holds 27, 65535 and 80, walked newest first as 80, 65535, 27, between buckets 26 and
  // 28.
  EXPECT_EQ(WalkKeys(map), (std::vector<unsigned int>{26, 80, 65535, 27, 28}));
}

TEST(HashMapTest, DuplicateKeyShadowsUntilErased) {
  IntMap map;
  map.Insert(7, "A");
  map.Insert(7, "B");
  EXPECT_EQ(map.GetCount(), 2);
  EXPECT_STREQ(*map.Find(7), "B");
  // Erase removes only the newest node with the key, uncovering the older value.
  map.Erase(7);
  ASSERT_NE(map.Find(7), nullptr);
  EXPECT_STREQ(*map.Find(7), "A");
  EXPECT_EQ(map.GetCount(), 1);
  map.Erase(7);
  EXPECT_EQ(map.Find(7), nullptr);
  EXPECT_EQ(map.GetCount(), 0);
}

TEST(HashMapTest, ErasingAbsentKeyChangesNothing) {
  IntMap map;
  map.Insert(1, "one");
  map.Erase(54);  // same bucket
  map.Erase(2);
  EXPECT_EQ(map.GetCount(), 1);
  EXPECT_STREQ(*map.Find(1), "one");
  // Erasing absent keys allocates nothing, so the pool stays at one node.
  EXPECT_EQ(map.GetPoolSize(), 1);
}

TEST(HashMapTest, FreedNodesAreReusedNewestFreedFirst) {
  IntMap map;
  map.Insert(1, "a");
  map.Insert(2, "b");
  map.Insert(3, "c");
  const char** second = map.Find(2);
  map.Erase(1);
  map.Erase(2);
  EXPECT_EQ(map.GetPoolSize(), 3);
  map.Insert(9, "i");
  EXPECT_EQ(map.GetPoolSize(), 3);
  // Keys 1 and 2 freed their nodes in that order, so 9 takes key 2's node. Then 10 takes key 1's
  // node, and only 11 needs a new one, which makes the pool 4.
  EXPECT_EQ(map.Find(9), second);  // the last node freed is the first reused
  map.Insert(10, "j");
  map.Insert(11, "k");
  EXPECT_EQ(map.GetPoolSize(), 4);
  EXPECT_EQ(map.GetCount(), 4);
}

TEST(HashMapTest, ValuePointersStayValidWhileMapGrows) {
  CHashMap<unsigned int, int*, HashInt> map;
  int first = 0;
  map.Insert(5, &first);
  int** slot = map.Find(5);
  std::vector<int> values(5000);
  for (unsigned int i = 0; i < values.size(); ++i) {
    map.Insert(1000 + i, &values[i]);
  }
  // 5000 inserts do not move existing nodes, so a pointer returned by Find stays valid.
  EXPECT_EQ(map.Find(5), slot);
  EXPECT_EQ(*slot, &first);
  EXPECT_EQ(*map.Find(1000 + 4999), &values[4999]);
}

TEST(HashMapTest, ClearForgetsEverythingAndReleasesPool) {
  IntMap map;
  for (unsigned int key = 0; key < 100; ++key) {
    map.Insert(key, "x");
  }
  map.Erase(3);
  map.Clear();
  EXPECT_EQ(map.GetCount(), 0);
  EXPECT_EQ(map.GetPoolSize(), 0);
  EXPECT_EQ(map.Find(4), nullptr);
  EXPECT_TRUE(map.begin() == map.end());
  // Clear drops the free list along with the pool, so this insert allocates a new node and the
  // pool size becomes 1.
  map.Insert(4, "y");  // usable again, the free list was dropped with the pool
  EXPECT_STREQ(*map.Find(4), "y");
  EXPECT_EQ(map.GetPoolSize(), 1);
}

TEST(HashMapTest, RestartingWalkAfterEachEraseEmptiesMap) {
  IntMap map;
  // Keys 0, 3, ..., 198 make 67 entries.
  for (unsigned int key = 0; key < 200; key += 3) {
    map.Insert(key, "v");
  }
  int erased = 0;
  // begin() is taken again after each Erase rather than keeping an iterator across it.
  while (map.begin() != map.end()) {
    map.Erase(map.begin()->key);
    ++erased;
  }
  EXPECT_EQ(erased, 67);
  EXPECT_EQ(map.GetCount(), 0);
}

// Random operations against a model: per key a stack of values, newest last.
TEST(HashMapTest, MatchesModelUnderRandomOperations) {
  CHashMap<unsigned short, int*, HashInt> map;
  std::map<unsigned short, std::vector<int*>> model;
  std::vector<int> storage(64);
  std::mt19937 random(12345);
  int maxPool = 0;
  for (int step = 0; step < 20000; ++step) {
    // Keys come from a small set of values, so inserts of an existing key, erases of present keys
    // and lookups that hit happen often.
    unsigned short key = static_cast<unsigned short>(random() % 300 * 53 % 1000);
    int* value = &storage[random() % storage.size()];
    switch (random() % 3) {
      case 0:
        map.Insert(key, value);
        model[key].push_back(value);
        break;
      case 1:
        map.Erase(key);
        // Erasing a key the map lacks leaves the model as it is.
        if (!model[key].empty()) {
          model[key].pop_back();
        }
        break;
      default: {
        int** found = map.Find(key);
        if (model[key].empty()) {
          ASSERT_EQ(found, nullptr) << step;
        } else {
          ASSERT_NE(found, nullptr) << step;
          ASSERT_EQ(*found, model[key].back()) << step;
        }
      }
    }
    int entries = 0;
    for (const auto& item : model) {
      entries += static_cast<int>(item.second.size());
    }
    ASSERT_EQ(map.GetCount(), entries) << step;
    // Reuse of freed nodes means the pool only grows when the entry count reaches a new peak.
    maxPool = std::max(maxPool, entries);
    ASSERT_EQ(map.GetPoolSize(), maxPool) << step;  // the pool grows only to the peak
  }
  int walked = 0;
  for (const auto& node : map) {
    (void)node;
    ++walked;
  }
  // The walk visits every entry, including shadowed duplicates.
  EXPECT_EQ(walked, map.GetCount());
}

}  // namespace
