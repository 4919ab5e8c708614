/*
 * Tests CAVLTree, an ordered tree of object pointers sorted by a compare function, whose nodes
 * come from a fixed-unit memory pool. Fixed cases check the shape after ascending inserts,
 * neighbour and equal-run searches, and that removal and lookup go by pointer identity. Other
 * cases check re-sorting after a key change, the messages of the self-check isValid, clearing, and
 * taking over a tree left in a shared buffer. Cases that expect the tree to stop run in a child
 * process and compare the text it prints. A random test checks the tree against a multimap model
 * after every step.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "AvlModel.h"
#include "TestRegions.h"
#include "datastruct/AVLTree.h"
#include "datastruct/FixMem.h"
#include "support/CaptureLogger.h"
#include "support/ChildProcess.h"
#include "support/SourceLine.h"

namespace {

using namespace avlmodel;

int KeyOf(const CAVLNode* node) {
  // Gives -1 for a null node, so an absent child shows up as -1 in a failed expectation.
  return node != nullptr ? static_cast<const Item*>(node->m_object)->key : -1;
}

// Parent links, stored heights and balance below node, checked on their
// own; returns the subtree's height.
class AVLTreeTest : public ::testing::Test {
 protected:
  // Every test of the fixture gets a fresh region, so no pool units carry over between tests.
  std::unique_ptr<CNormalMemoryAllocator> m_region = NewSmallRegion(1 << 20, 256);
};

// As the keys 1 to 7 go in ascending order, rotations keep the tree balanced. It ends as a full
// tree of height 3 with 4 at the root, 2 and 6 below it, and 1 and 7 at the outer leaves.
TEST_F(AVLTreeTest, AscendingKeysGiveAPerfectTree) {
  std::vector<Item> items;
  for (int key = 1; key <= 7; key++) {
    items.push_back({key, key});
  }
  CAVLTree tree(8, CompareItems, m_region.get(), false, -1, 0);
  for (Item& item : items) {
    tree.addObject(&item);
  }
  CAVLNode* root = tree.getRoot();
  EXPECT_EQ(KeyOf(root), 4);
  EXPECT_EQ(root->m_height, 3);
  EXPECT_EQ(KeyOf(root->m_left), 2);
  EXPECT_EQ(KeyOf(root->m_right), 6);
  EXPECT_EQ(KeyOf(root->m_left->m_left), 1);
  EXPECT_EQ(KeyOf(root->m_right->m_right), 7);
  CheckSubtree(root, nullptr);
  // isValid takes the expected node count. Passing -1 leaves out the count check, and a wrong
  // count gives "invalid node count".
  EXPECT_EQ(tree.isValid(7), nullptr);
  EXPECT_EQ(tree.isValid(-1), nullptr);
  EXPECT_STREQ(tree.isValid(8), "invalid node count");
}

TEST_F(AVLTreeTest, SearchesFindNeighboursAndEqualRuns) {
  // Three items share key 20 and are told apart only by their second field. Mixing them with the
  // lower and higher keys checks that equal keys stay in the order they were added.
  Item a{20, 1}, b{20, 2}, c{20, 3}, low{10, 4}, high{30, 5};
  CAVLTree tree(8, CompareItems, m_region.get(), false, -1, 0);
  for (Item* item : {&low, &a, &high, &b, &c}) {
    tree.addObject(item);
  }
  using Search = CAVLNode* (CAVLTree::*)(const void*);
  struct Case {
    const char* name;
    Search search;
    int key;
    const Item* expected;
  };
  // For key 20, the equal searches return the ends of the run, a and c, and the strict searches
  // skip the run to reach low or high. Key 25 matches nothing, and keys at or beyond the ends give
  // null.
  const Case cases[] = {
      {"searchFirstEqual", &CAVLTree::searchFirstEqual, 20, &a},
      {"searchLastEqual", &CAVLTree::searchLastEqual, 20, &c},
      {"searchFirstEqual", &CAVLTree::searchFirstEqual, 25, nullptr},
      {"searchLastLess", &CAVLTree::searchLastLess, 20, &low},
      {"searchLastLess", &CAVLTree::searchLastLess, 10, nullptr},
      {"searchLastLessEqual", &CAVLTree::searchLastLessEqual, 20, &c},
      {"searchLastLessEqual", &CAVLTree::searchLastLessEqual, 5, nullptr},
      {"searchFirstGreat", &CAVLTree::searchFirstGreat, 20, &high},
      {"searchFirstGreat", &CAVLTree::searchFirstGreat, 30, nullptr},
      {"searchFirstGreatEqual", &CAVLTree::searchFirstGreatEqual, 20, &a},
      {"searchFirstGreatEqual", &CAVLTree::searchFirstGreatEqual, 25, &high},
  };
  for (const Case& c : cases) {
    Item key{c.key, 0};
    CAVLNode* node = (tree.*c.search)(&key);
    EXPECT_EQ(node != nullptr ? node->m_object : nullptr, c.expected) << c.name << " " << c.key;
  }
  std::vector<Item*> inOrder;
  // getSmallest and getNextNode walk the tree in order, with the three key-20 items in the order
  // they were added.
  for (CAVLNode* node = tree.getSmallest(); node != nullptr; node = tree.getNextNode(node)) {
    inOrder.push_back(static_cast<Item*>(node->m_object));
  }
  std::vector<Item*> expected = {&low, &a, &b, &c, &high};
  EXPECT_EQ(inOrder, expected);
  EXPECT_EQ(tree.getLargest()->m_object, &high);
  EXPECT_EQ(tree.getPrevNode(tree.getLargest())->m_object, &c);
}

TEST_F(AVLTreeTest, RemovingAnEqualButForeignPointerChangesNothing) {
  // twin compares equal to stored but is not in the tree. removeObject, findObject and
  // updateObject go by the pointer, so the stored node must stay where it is.
  Item stored{5, 1}, twin{5, 2};
  CAVLTree tree(4, CompareItems, m_region.get(), false, -1, 0);
  CAVLNode* node = tree.addObject(&stored);
  tree.removeObject(&twin);
  EXPECT_EQ(tree.findObject(&stored), node);
  EXPECT_EQ(tree.findObject(&twin), nullptr);
  EXPECT_EQ(tree.updateObject(&twin), nullptr);
  EXPECT_EQ(tree.isValid(1), nullptr);
}

TEST_F(AVLTreeTest, UpdateResortsAChangedKeyInTheFreedUnit) {
  std::vector<Item> items = {{1, 0}, {2, 1}, {3, 2}, {4, 3}};
  CAVLTree tree(8, CompareItems, m_region.get(), false, -1, 0);
  std::vector<CAVLNode*> nodes;
  for (Item& item : items) {
    nodes.push_back(tree.addObject(&item));
  }
  // The key changes without the tree knowing; updateNode takes the node out and sorts it back in
  // under key 9.
  items[0].key = 9;
  CAVLNode* moved = tree.updateNode(nodes[0]);
  EXPECT_EQ(moved, nodes[0]);  // the unit freed is the one taken again
  EXPECT_EQ(tree.getLargest(), moved);
  // The other nodes keep their objects.
  for (int i = 1; i < 4; i++) {
    EXPECT_EQ(nodes[i]->m_object, &items[i]);
  }
  // The key has not changed, so updateObject still finds the node that holds the same object.
  CAVLNode* same = tree.updateObject(&items[2]);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->m_object, &items[2]);
  EXPECT_EQ(tree.isValid(4), nullptr);
}

// Each fault is undone before the next one, so every call to isValid sees only a single fault.
TEST_F(AVLTreeTest, SelfCheckNamesWhatIsBroken) {
  std::vector<Item> items;
  for (int key = 1; key <= 4; key++) {
    items.push_back({key * 10, key});
  }
  CAVLTree tree(8, CompareItems, m_region.get(), false, -1, 0);
  for (Item& item : items) {
    tree.addObject(&item);
  }
  EXPECT_STREQ(tree.isValid(5), "invalid node count");
  CAVLNode* root = tree.getRoot();

  // A stored height that no longer matches the subtree.
  root->m_height++;
  EXPECT_STREQ(tree.isValid(), "Node invalid");
  root->m_height--;

  CAVLNode* child = root->m_right;
  // A child whose parent link points back to itself.
  child->m_parent = child;
  EXPECT_STREQ(tree.isValid(), "Node invalid");
  child->m_parent = root;

  // Swapping the root's object with its left child's object leaves the larger key on the left.
  std::swap(root->m_object, root->m_left->m_object);
  EXPECT_STREQ(tree.isValid(), "Order invalid");
  std::swap(root->m_object, root->m_left->m_object);

  // A stray parent above the root: only the walk from node to node meets it.
  Item stray{0, 0};
  CAVLNode above{&stray, nullptr, root, nullptr, 4};
  // A parent above the root, outside the tree: isValid reports it as "compare failed".
  root->m_parent = &above;
  EXPECT_STREQ(tree.isValid(), "compare failed");
  root->m_parent = nullptr;
  EXPECT_EQ(tree.isValid(4), nullptr);
}

TEST_F(AVLTreeTest, RemoveAllEmptiesTheTreeAndKeepsTheRootHolder) {
  std::vector<Item> items = {{1, 0}, {2, 1}, {3, 2}};
  // With 2 as the first constructor argument, three items fill more than one block of the pool.
  CAVLTree tree(2, CompareItems, m_region.get(), false, -1, 0);
  for (Item& item : items) {
    tree.addObject(&item);
  }
  tree.removeAll();
  EXPECT_EQ(tree.getRoot(), nullptr);
  EXPECT_EQ(tree.getSmallest(), nullptr);
  EXPECT_EQ(tree.getLargest(), nullptr);
  EXPECT_EQ(tree.isValid(0), nullptr);
  CCaptureLogger logger;
  tree.output(&logger, 0);
  EXPECT_EQ(logger.m_entries.size(), 2u + 2 * 3);  // the tree's line and two blocks
  EXPECT_NE(logger.Text().find("\n\tCFixMem:readWrite:unit_size=40,max_unit=3,alloc_unit=1,"),
            std::string::npos);
  // The tree takes new objects again after removeAll.
  tree.addObject(&items[1]);
  EXPECT_EQ(tree.isValid(1), nullptr);
}

TEST(AVLTreeReuseTest, TakenOverTreeFindsItsNodesAgain) {
  std::vector<char> buffer(1 << 16);
  std::vector<Item> items = {{3, 0}, {1, 1}, {2, 2}};
  // Both allocators work on the same buffer. The second one, initialised with true, takes over
  // what the first laid out, and the tree built with true and the first tree's getReuseID finds
  // the same root and nodes.
  CBufferAllocator first(buffer, 32);
  first.init(false);
  CAVLTree tree(8, CompareItems, &first, false, -1, 0);
  for (Item& item : items) {
    tree.addObject(&item);
  }
  CBufferAllocator second(buffer, 32);
  second.init(true);
  CAVLTree again(8, CompareItems, &second, true, tree.getReuseID(), 1);
  EXPECT_EQ(again.getRoot(), tree.getRoot());
  Item key{1, 9};
  EXPECT_EQ(again.searchFirstEqual(&key)->m_object, &items[1]);
  EXPECT_EQ(again.isValid(3), nullptr);
}

TEST(AVLTreeReuseTest, TakingOverAnEmptyPoolStops) {
  ChildResult r = RunInChild([] {
    std::vector<char> buffer(1 << 16);
    CBufferAllocator first(buffer, 32);
    first.init(false);
    // A pool that holds no unit; taking it over as a tree stops the child with "Reuse invalid
    // index".
    CFixMem empty(40, 9, &first, false, -1, 0, 1);
    CAVLTree tree(8, CompareItems, &first, true, empty.getMemoryBlockID(), 0);
  });
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.out, StopText("RuntimeError", "Reuse invalid index", "src/datastruct/AVLTree.cpp",
                            "\"Reuse invalid index\""));
}

TEST(AVLTreeReuseTest, CompareOutsideMinusOneToOneStopsTheSearch) {
  ChildResult r = RunInChild([] {
    auto region = NewSmallRegion();
    Item a{1, 0}, b{2, 1};
    CAVLTree tree(
        4, [](const void*, const void*) { return 2; }, region.get(), false, -1, 0);
    tree.addObject(&a);
    tree.addObject(&b);
    tree.searchLastLess(&a);
  });
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.out, StopText("DesignError", "Invalid return value of compare function",
                            "src/datastruct/AvlLinks.h",
                            "QDXC_DESIGN_ERROR(\"Invalid return value of compare function\")"));
}

TEST_F(AVLTreeTest, RandomOperationsMatchAMultimapModel) {
  std::mt19937 random(20261214);
  // Small blocks, so that the pool grows through many of them.
  CAVLTree tree(16, CompareItems, m_region.get(), false, -1, 0);
  // A deque keeps the addresses of earlier items when it grows, and the tree keeps pointers to
  // them.
  std::deque<Item> items;  // stable addresses
  Model model;
  for (int step = 0; step < 3000; step++) {
    unsigned action = random() % 10;
    if (model.empty() || action < 5) {
      items.push_back({static_cast<int>(random() % 60), step});
      tree.addObject(&items.back());
      model.insert({items.back().key, &items.back()});
    } else {
      // The item leaves the model before the tree operation. The update branch puts it back under
      // its new key once the tree has re-sorted it.
      Item* item = RandomStored(model, random);
      EraseFromModel(model, item);
      if (action == 5) {
        tree.removeNode(tree.findObject(item));
      } else if (action < 8) {
        tree.removeObject(item);
      } else {
        // Found under the old key, re-sorted under the new one.
        CAVLNode* node = tree.findObject(item);
        ASSERT_NE(node, nullptr);
        item->key = static_cast<int>(random() % 60);
        tree.updateNode(node);
        model.insert({item->key, item});
      }
    }
    // Structure, node count, order and the searches at a random key are checked after every step,
    // so a failure names the first step that went wrong.
    CheckSubtree(tree.getRoot(), nullptr);
    ASSERT_EQ(tree.isValid(static_cast<int>(model.size())), nullptr);
    ASSERT_NO_FATAL_FAILURE(ExpectSameOrder(tree, model));
    ExpectSearchesMatch(tree, model, static_cast<int>(random() % 60));
    ASSERT_FALSE(HasFailure()) << "after step " << step;
  }
}

}  // namespace
