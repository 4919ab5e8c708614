// Checks shared by the tests of the library's AVL trees: their structure on
// its own, and their order and searches against a std::multimap model.
#ifndef QDXC_TESTS_DATASTRUCT_AVLMODEL_H
#define QDXC_TESTS_DATASTRUCT_AVLMODEL_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <random>
#include <type_traits>
#include <vector>

namespace avlmodel {

struct Item {
  int key;
  int id;
};

inline int CompareItems(const void* a, const void* b) {
  int x = static_cast<const Item*>(a)->key;
  int y = static_cast<const Item*>(b)->key;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Checks parent links, stored heights and the AVL balance below node;
// returns the subtree's height.
// (parent is not deduced, so that a root can be checked against nullptr.)
template <class Node>
int CheckSubtree(const Node* node, const typename std::remove_cv<Node>::type* parent) {
  if (node == nullptr) {
    return 0;
  }
  EXPECT_EQ(node->m_parent, parent);
  int left = CheckSubtree<Node>(node->m_left, node);
  int right = CheckSubtree<Node>(node->m_right, node);
  EXPECT_LE(std::abs(left - right), 1);
  int height = std::max(left, right) + 1;
  EXPECT_EQ(node->m_height, height);
  return height;
}

template <class Node>
void* ObjectOf(const Node* node) {
  return node != nullptr ? node->m_object : nullptr;
}

// Equal keys keep insertion order: std::multimap inserts at the upper bound.
using Model = std::multimap<int, Item*>;

// Both walks of the tree give the model's order.
template <class Tree>
void ExpectSameOrder(Tree& tree, const Model& model) {
  std::vector<void*> forward;
  for (auto* n = tree.getSmallest(); n != nullptr; n = tree.getNextNode(n)) {
    forward.push_back(n->m_object);
  }
  std::vector<void*> backward;
  for (auto* n = tree.getLargest(); n != nullptr; n = tree.getPrevNode(n)) {
    backward.push_back(n->m_object);
  }
  std::reverse(backward.begin(), backward.end());
  std::vector<void*> expected;
  for (const auto& entry : model) {
    expected.push_back(entry.second);
  }
  ASSERT_EQ(forward, expected);
  ASSERT_EQ(backward, expected);
}

inline void* ModelBefore(const Model& model, Model::const_iterator it) {
  return it == model.begin() ? nullptr : std::prev(it)->second;
}

inline void* ModelAt(const Model& model, Model::const_iterator it) {
  return it == model.end() ? nullptr : it->second;
}

// The six searches for key give what the model gives.
template <class Tree>
void ExpectSearchesMatch(Tree& tree, const Model& model, int key) {
  Item probe{key, -1};
  auto lower = model.lower_bound(key);
  auto upper = model.upper_bound(key);
  bool present = lower != upper;
  EXPECT_EQ(ObjectOf(tree.searchFirstEqual(&probe)), present ? lower->second : nullptr);
  EXPECT_EQ(ObjectOf(tree.searchLastEqual(&probe)), present ? std::prev(upper)->second : nullptr);
  EXPECT_EQ(ObjectOf(tree.searchLastLess(&probe)), ModelBefore(model, lower));
  EXPECT_EQ(ObjectOf(tree.searchLastLessEqual(&probe)), ModelBefore(model, upper));
  EXPECT_EQ(ObjectOf(tree.searchFirstGreat(&probe)), ModelAt(model, upper));
  EXPECT_EQ(ObjectOf(tree.searchFirstGreatEqual(&probe)), ModelAt(model, lower));
}

inline void EraseFromModel(Model& model, Item* item) {
  auto range = model.equal_range(item->key);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == item) {
      model.erase(it);
      return;
    }
  }
  FAIL() << "item " << item->id << " not in model";
}

inline Item* RandomStored(const Model& model, std::mt19937& rng) {
  auto it = model.begin();
  std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(rng));
  return it->second;
}

}  // namespace avlmodel

#endif
