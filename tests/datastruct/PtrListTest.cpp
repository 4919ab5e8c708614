/*
 * Checks the doubly linked list of pointers with a sentinel end, whose nodes come from a chunked
 * allocator and go back to it for reuse. Insert places a value before a position and returns its
 * node, Erase returns the node after the one removed, and Remove drops every equal value. The
 * tests also pin the chunk growth at 32 nodes and that a freed node is the next one handed out.
 */
#include <gtest/gtest.h>

#include <vector>

#include "datastruct/PtrList.h"

namespace {

std::vector<void*> Contents(const CPtrList& list) {
  std::vector<void*> data;
  for (CPtrListIterator it = list.Begin(); it != list.End(); ++it) {
    data.push_back(*it);
  }
  return data;
}

// Only the addresses of these globals serve as distinct list values.
int a, b, c, d;

TEST(PtrListTest, InsertBeforeAPositionAndEraseReturnsTheFollower) {
  CPtrList list;
  EXPECT_EQ(list.Begin(), list.End());
  list.Insert(list.End(), &a);
  CPtrListIterator itB = list.Insert(list.End(), &b);
  list.Insert(list.End(), &c);
  EXPECT_EQ(Contents(list), (std::vector<void*>{&a, &b, &c}));
  list.Insert(itB, &d);
  EXPECT_EQ(Contents(list), (std::vector<void*>{&a, &d, &b, &c}));
  // Erasing b hands back its follower c.
  CPtrListIterator next = list.Erase(itB);
  EXPECT_EQ(*next, &c);
  list.Erase(list.Begin());
  EXPECT_EQ(Contents(list), (std::vector<void*>{&d, &c}));
  EXPECT_EQ(list.GetCount(), 2);
  // The sentinel is not an element.
  EXPECT_EQ(list.Erase(list.End()), list.End());
  EXPECT_EQ(list.GetCount(), 2);
  CPtrListIterator last = list.End();
  // Stepping back from the sentinel reaches the last element.
  --last;
  EXPECT_EQ(*last, &c);
}

TEST(PtrListTest, RemoveErasesEveryOccurrence) {
  CPtrList list;
  for (void* p : {&a, &b, &a, &c, &a}) {
    list.Insert(list.End(), p);
  }
  list.Remove(&a);
  EXPECT_EQ(Contents(list), (std::vector<void*>{&b, &c}));
  EXPECT_EQ(list.GetCount(), 2);
  list.Remove(&d);
  EXPECT_EQ(list.GetCount(), 2);
}

// The sentinel takes one node of the first 32-node chunk, so 31 elements fit before a second chunk
// is needed.
TEST(PtrListTest, NodesComeFromChunksOf32AndAreRecycled) {
  CPtrList list;
  EXPECT_EQ(list.GetAllocator().GetChunkCount(), 1);  // the sentinel's
  for (int i = 0; i < 31; i++) {
    list.Insert(list.End(), &a);
  }
  EXPECT_EQ(list.GetAllocator().GetChunkCount(), 1);
  list.Insert(list.End(), &b);  // the 32nd element
  EXPECT_EQ(list.GetAllocator().GetChunkCount(), 2);
  // The nodes go back to the allocator without freeing chunks, so the 32 new elements below fit in
  // the two chunks already there.
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.Begin(), list.End());
  for (int i = 0; i < 32; i++) {
    list.Insert(list.End(), &c);
  }
  EXPECT_EQ(list.GetAllocator().GetChunkCount(), 2);
  EXPECT_EQ(list.GetCount(), 32);
}

TEST(PtrListTest, ErasedNodeIsTheNextOneHandedOut) {
  CPtrList list;
  list.Insert(list.End(), &a);
  CPtrListIterator itB = list.Insert(list.End(), &b);
  TPtrListNode* freed = itB.GetNode();
  list.Erase(itB);
  // The node just erased is handed out first again.
  EXPECT_EQ(list.Insert(list.Begin(), &c).GetNode(), freed);
  EXPECT_EQ(Contents(list), (std::vector<void*>{&c, &a}));
}

}  // namespace
