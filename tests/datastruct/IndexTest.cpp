#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <deque>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "datastruct/Index.h"
#include "support/ChildProcess.h"
#include "support/SourceLine.h"

namespace {

struct Item {
  int key;
  int id;
};

int CompareItems(const void* a, const void* b) {
  int x = static_cast<const Item*>(a)->key;
  int y = static_cast<const Item*>(b)->key;
  return x < y ? -1 : (x > y ? 1 : 0);
}

int CompareBroken(const void*, const void*) { return 2; }

// Checks parent links, stored heights and the AVL balance below node; returns
// the subtree's height.
int CheckSubtree(const CIndexNode* node, const CIndexNode* parent) {
  if (node == nullptr) {
    return 0;
  }
  EXPECT_EQ(node->m_parent, parent);
  int left = CheckSubtree(node->m_left, node);
  int right = CheckSubtree(node->m_right, node);
  EXPECT_LE(std::abs(left - right), 1);
  int height = std::max(left, right) + 1;
  EXPECT_EQ(node->m_height, height);
  return height;
}

// Equal keys keep insertion order: std::multimap inserts at the upper bound.
using Model = std::multimap<int, Item*>;

void ExpectSameOrder(CIndex& index, const Model& model) {
  std::vector<void*> forward;
  for (CIndexNode* n = index.getSmallest(); n != nullptr; n = index.getNextNode(n)) {
    forward.push_back(n->m_object);
  }
  std::vector<void*> backward;
  for (CIndexNode* n = index.getLargest(); n != nullptr; n = index.getPrevNode(n)) {
    backward.insert(backward.begin(), n->m_object);
  }
  std::vector<void*> expected;
  for (const auto& entry : model) {
    expected.push_back(entry.second);
  }
  ASSERT_EQ(forward, expected);
  ASSERT_EQ(backward, expected);
}

void* ObjectOf(const CIndexNode* node) { return node != nullptr ? node->m_object : nullptr; }

void* ModelBefore(const Model& model, Model::const_iterator it) {
  return it == model.begin() ? nullptr : std::prev(it)->second;
}

void* ModelAt(const Model& model, Model::const_iterator it) {
  return it == model.end() ? nullptr : it->second;
}

void ExpectSearchesMatch(CIndex& index, const Model& model, int key) {
  Item probe{key, -1};
  auto lower = model.lower_bound(key);
  auto upper = model.upper_bound(key);
  bool present = lower != upper;
  EXPECT_EQ(ObjectOf(index.searchFirstEqual(&probe)), present ? lower->second : nullptr);
  EXPECT_EQ(ObjectOf(index.searchLastEqual(&probe)), present ? std::prev(upper)->second : nullptr);
  EXPECT_EQ(ObjectOf(index.searchLastLess(&probe)), ModelBefore(model, lower));
  EXPECT_EQ(ObjectOf(index.searchLastLessEqual(&probe)), ModelBefore(model, upper));
  EXPECT_EQ(ObjectOf(index.searchFirstGreat(&probe)), ModelAt(model, upper));
  EXPECT_EQ(ObjectOf(index.searchFirstGreatEqual(&probe)), ModelAt(model, lower));
}

void EraseFromModel(Model& model, Item* item) {
  auto range = model.equal_range(item->key);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == item) {
      model.erase(it);
      return;
    }
  }
  FAIL() << "item " << item->id << " not in model";
}

Item* RandomStored(const Model& model, std::mt19937& rng) {
  auto it = model.begin();
  std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(rng));
  return it->second;
}

TEST(IndexTest, RandomOperationsAgreeWithModel) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> keyOf(0, 40);  // many equal keys
    std::deque<Item> items;                           // stable addresses
    CIndex index(CompareItems);
    Model model;
    for (int step = 0; step < 2500; ++step) {
      int op = std::uniform_int_distribution<int>(0, 99)(rng);
      if (op < 50 || model.empty()) {
        items.push_back(Item{keyOf(rng), static_cast<int>(items.size())});
        CIndexNode* node = index.addObject(&items.back());
        ASSERT_EQ(node->m_object, &items.back());
        model.insert({items.back().key, &items.back()});
      } else if (op < 75) {
        Item* item = RandomStored(model, rng);
        index.removeObject(item);
        EraseFromModel(model, item);
        EXPECT_EQ(index.findObject(item), nullptr);
      } else if (op < 85) {
        // A node found by key: its object leaves, whatever node it was in.
        Item probe{keyOf(rng), -1};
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
  int line = SourceLineOf("src/datastruct/Index.cpp", "QDXC_DESIGN_ERROR(kInvalidCompare)");
  for (const Case& c : cases) {
    ChildResult r = RunInChild([&] {
      Item stored{1, 0}, key{1, 1};
      CIndex index(CompareBroken);
      index.addObject(&stored);
      (index.*c.search)(&key);
    });
    EXPECT_TRUE(r.signaled) << c.name;
    EXPECT_EQ(r.signal, SIGABRT) << c.name;
    EXPECT_EQ(r.out, "DesignError:Invalid return value of compare function in line " +
                         std::to_string(line) + " of file src/datastruct/Index.cpp\n")
        << c.name;
  }
}

TEST(IndexTest, ClearForgetsNodesAndLeavesObjects) {
  std::vector<Item> items = {{3, 0}, {1, 1}, {2, 2}};
  CIndex index(CompareItems);
  for (Item& item : items) {
    index.addObject(&item);
  }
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
