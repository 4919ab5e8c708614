/*
 * Tests CIndex, an AVL tree of object pointers ordered by a compare function. It is checked
 * against a model from AvlModel.h through random inserts, removals and searches, a table of the
 * six searches over equal keys, an empty index, the height bound after ascending inserts, an abort
 * on a bad compare result, and clear. Objects that compare equal stay in insertion order.
 * CheckSubtree verifies the tree and returns its height, and ExpectSameOrder compares an in-order
 * walk with the model.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "AvlModel.h"
#include "datastruct/Index.h"
#include "support/ChildProcess.h"
#include "support/SourceLine.h"

namespace {

using namespace avlmodel;

// Returns 2 for every pair, a result each search rejects with an abort, as tested below.
int CompareBroken(const void*, const void*) { return 2; }

TEST(IndexTest, RandomOperationsAgreeWithModel) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> keyOf(0, 40);  // many equal keys
    // A deque keeps item addresses fixed as it grows, which matters because the index stores
    // pointers to them.
    std::deque<Item> items;                           // stable addresses
    CIndex index(CompareItems);
    Model model;
    for (int step = 0; step < 2500; ++step) {
      int op = std::uniform_int_distribution<int>(0, 99)(rng);
      // Inserting whenever the model is empty ensures RandomStored always has an item to pick.
      if (op < 50 || model.empty()) {
        items.push_back(Item{keyOf(rng), static_cast<int>(items.size())});
        CIndexNode* node = index.addObject(&items.back());
        ASSERT_EQ(node->m_object, &items.back());
        model.insert({items.back().key, &items.back()});
      } else if (op < 75) {
        Item* item = RandomStored(model, rng);
        index.removeObject(item);
        EraseFromModel(model, item);
        // removeObject takes out that exact object, so findObject no longer returns it.
        EXPECT_EQ(index.findObject(item), nullptr);
      } else if (op < 85) {
        // A node found by key: its object leaves, whatever node it was in.
        Item probe{keyOf(rng), -1};
        // The node found may hold a key below the probe's, and removing it takes out whichever
        // object it holds.
        CIndexNode* node = index.searchLastLessEqual(&probe);
        if (node != nullptr) {
          Item* item = static_cast<Item*>(node->m_object);
          index.removeNode(node);
          EraseFromModel(model, item);
        }
      } else if (op < 90) {
        // Equal to stored objects but not itself stored: nothing is removed.
        Item stranger{RandomStored(model, rng)->key, -1};
        EXPECT_EQ(index.findObject(&stranger), nullptr);
        index.removeObject(&stranger);
      } else {
        ExpectSearchesMatch(index, model, keyOf(rng));
        Item* item = RandomStored(model, rng);
        EXPECT_EQ(ObjectOf(index.findObject(item)), item);
      }
      // The structure and the order are checked after every step, so a failure points to the step
      // that caused it.
      CheckSubtree(index.getRoot(), nullptr);
      ASSERT_NO_FATAL_FAILURE(ExpectSameOrder(index, model));
      ASSERT_FALSE(HasFailure()) << "after step " << step;
    }
  }
}

TEST(IndexTest, SearchTable) {
  // A1 and A2 compare equal; A2 was inserted after B.
  Item low{10, 0}, a1{20, 1}, b{30, 2}, a2{20, 3};
  CIndex index(CompareItems);
  for (Item* item : {&low, &a1, &b, &a2}) {
    index.addObject(item);
  }
  struct Row {
    int key;
    int firstEqual, lastEqual, lastLess, lastLessEqual, firstGreat, firstGreatEqual;  // ids
  };
  // Example for key 20: the first equal is a1 (1) and the last is a2 (3), the last less is low
  // (0), the first greater is b (2), and the first greater-or-equal is a1 again.
  const Row rows[] = {
      {5, -1, -1, -1, -1, 0, 0},  //
      {10, 0, 0, -1, 0, 1, 0},    //
      {20, 1, 3, 0, 3, 2, 1},     //
      {25, -1, -1, 3, 3, 2, 2},   //
      {30, 2, 2, 3, 2, -1, 2},    //
      {35, -1, -1, 2, 2, -1, -1},
  };
  auto id = [](CIndexNode* node) {
    return node != nullptr ? static_cast<Item*>(node->m_object)->id : -1;
  };
  for (const Row& row : rows) {
    Item key{row.key, -1};
    SCOPED_TRACE("key " + std::to_string(row.key));
    EXPECT_EQ(id(index.searchFirstEqual(&key)), row.firstEqual);
    EXPECT_EQ(id(index.searchLastEqual(&key)), row.lastEqual);
    EXPECT_EQ(id(index.searchLastLess(&key)), row.lastLess);
    EXPECT_EQ(id(index.searchLastLessEqual(&key)), row.lastLessEqual);
    EXPECT_EQ(id(index.searchFirstGreat(&key)), row.firstGreat);
    EXPECT_EQ(id(index.searchFirstGreatEqual(&key)), row.firstGreatEqual);
  }
  std::vector<int> order;
  for (CIndexNode* n = index.getSmallest(); n != nullptr; n = index.getNextNode(n)) {
    order.push_back(id(n));
  }
  // a2 sorts after a1 because it was inserted later, even though b was inserted between them.
  EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 2}));
}

TEST(IndexTest, EmptyIndexFindsNothing) {
  CIndex index(CompareItems);
  Item key{1, 0};
  EXPECT_EQ(index.getSmallest(), nullptr);
  EXPECT_EQ(index.getLargest(), nullptr);
  EXPECT_EQ(index.searchFirstEqual(&key), nullptr);
  EXPECT_EQ(index.searchLastEqual(&key), nullptr);
  EXPECT_EQ(index.searchLastLess(&key), nullptr);
  EXPECT_EQ(index.searchLastLessEqual(&key), nullptr);
  EXPECT_EQ(index.searchFirstGreat(&key), nullptr);
  EXPECT_EQ(index.searchFirstGreatEqual(&key), nullptr);
  EXPECT_EQ(index.findObject(&key), nullptr);
  // Removing from an empty index must not fail.
  index.removeObject(&key);
}

TEST(IndexTest, AscendingInsertionStaysWithinAvlBound) {
  std::vector<Item> items(1000);
  CIndex index(CompareItems);
  for (int i = 0; i < 1000; ++i) {
    items[i] = Item{i + 1, i};
    index.addObject(&items[i]);
  }
  int height = CheckSubtree(index.getRoot(), nullptr);
  // The AVL bound 1.44 * log2(1002) is about 14.4, so ascending inserts must not build a chain.
  EXPECT_LE(height, 1.44 * std::log2(1000 + 2));
}

TEST(IndexTest, InvalidCompareResultStopsEverySearch) {
  using Search = CIndexNode* (CIndex::*)(void*);
  struct Case {
    const char* name;
    Search search;
  };
  const Case cases[] = {
      {"searchFirstEqual", &CIndex::searchFirstEqual},
      {"searchLastEqual", &CIndex::searchLastEqual},
      {"searchLastLess", &CIndex::searchLastLess},
      {"searchLastLessEqual", &CIndex::searchLastLessEqual},
      {"searchFirstGreat", &CIndex::searchFirstGreat},
      {"searchFirstGreatEqual", &CIndex::searchFirstGreatEqual},
  };
  // The expected message needs the line of the error macro in the header, and this looks that line
  // up.
  int line = SourceLineOf("src/datastruct/AvlLinks.h",
                          "QDXC_DESIGN_ERROR(\"Invalid return value of compare function\")");
  for (const Case& c : cases) {
    // One stored item ensures each search calls the compare function at least once.
    ChildResult r = RunInChild([&] {
      Item stored{1, 0}, key{1, 1};
      CIndex index(CompareBroken);
      index.addObject(&stored);
      (index.*c.search)(&key);
    });
    EXPECT_TRUE(r.signaled) << c.name;
    EXPECT_EQ(r.signal, SIGABRT) << c.name;
    EXPECT_EQ(r.out, "DesignError:Invalid return value of compare function in line " +
                         std::to_string(line) + " of file src/datastruct/AvlLinks.h\n")
        << c.name;
  }
}

TEST(IndexTest, ClearForgetsNodesAndLeavesObjects) {
  std::vector<Item> items = {{3, 0}, {1, 1}, {2, 2}};
  CIndex index(CompareItems);
  for (Item& item : items) {
    index.addObject(&item);
  }
  // clear drops the nodes only: the items keep their keys and ids, and the index can be used
  // again.
  index.clear();
  EXPECT_EQ(index.getRoot(), nullptr);
  EXPECT_EQ(index.getSmallest(), nullptr);
  EXPECT_EQ(index.findObject(&items[0]), nullptr);
  const int keys[] = {3, 1, 2};
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].key, keys[i]);
    EXPECT_EQ(items[i].id, static_cast<int>(i));
  }
  // The index is usable again afterwards.
  index.addObject(&items[1]);
  EXPECT_EQ(ObjectOf(index.getSmallest()), &items[1]);
  EXPECT_EQ(ObjectOf(index.getLargest()), &items[1]);
}

}  // namespace
