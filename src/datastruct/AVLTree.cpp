/*
 * Keeps an AVL-balanced index of object pointers whose 40-byte nodes come from a CFixMem pool. The
 * pool's first unit is a holder whose m_parent field stores the root, so Root() returns a
 * reference into pool memory that the AvlLinks helpers update in place. Insertion, search and
 * rebalancing go through those helpers, while removeNode does its own splice before rebalancing.
 */
#include "datastruct/AVLTree.h"

#include <cstdlib>
#include <cstring>

#include "datastruct/AvlLinks.h"
#include "datastruct/FixMem.h"
#include "utility/Logger.h"
#include "utility/Stop.h"

CAVLNode* pLastNode = nullptr;

namespace {

const int kNodeSize = 40;
// With 8-byte pointers, the four pointers take 32 bytes and the int 4, plus 4 of padding, which
// matches the pool's unit size.
static_assert(sizeof(CAVLNode) == kNodeSize, "tree node layout");

}  // namespace

CAVLTree::CAVLTree(int maxNodes, AVLCompareFunc compare, IMemoryAllocator* allocator, bool reuse,
                   int reuseId, int readOnly)
    : m_pool(new CFixMem(kNodeSize, maxNodes + 1, allocator, reuse, reuseId, readOnly, 1)),
      m_compare(compare) {
  if (!reuse) {
    // Root() reads the unit at the pool's start address, so the holder has to be the pool's first
    // allocation.
    TakeRootHolder();
  } else if (m_pool->getCount() == 0) {
    QDXC_RUNTIME_ERROR("Reuse invalid index");
  }
}

CAVLTree::~CAVLTree() {
  checkType("CAVLTree", __FILE__, __LINE__);
  delete m_pool;
}

bool CAVLTree::isA(const char* typeName) const {
  return strcmp(typeName, "CAVLTree") == 0 || CBaseObject::isA(typeName);
}

const char* CAVLTree::getType() const { return "CAVLTree"; }

void CAVLTree::output(CLogger* logger, int indent) {
  checkType("CAVLTree", __FILE__, __LINE__);
  logger->output(indent, 0, "CAVLTree");
  m_pool->output(logger, indent + 1);
}

void CAVLTree::TakeRootHolder() {
  // Unit 0 of a fresh (or emptied) pool; its parent word holds the root.
  auto* holder = static_cast<CAVLNode*>(m_pool->alloc());
  memset(holder, 0, sizeof *holder);
}

CAVLNode*& CAVLTree::Root() { return static_cast<CAVLNode*>(m_pool->getStartAddress())->m_parent; }

CAVLNode* CAVLTree::getRoot() { return Root(); }

void CAVLTree::setRoot(CAVLNode* root) { Root() = root; }

CAVLNode* CAVLTree::addObject(const void* object) {
  auto* node = static_cast<CAVLNode*>(m_pool->alloc());
  *node = CAVLNode{const_cast<void*>(object), nullptr, nullptr, nullptr, 1};
  AvlInsert(Root(), node, m_compare);
  return node;
}

void CAVLTree::removeNode(CAVLNode* node) {
  CAVLNode*& root = Root();
  CAVLNode* start;
  if (node->m_left == nullptr && node->m_right == nullptr) {
    start = node->m_parent;
    AvlReplaceChild(root, node->m_parent, node, static_cast<CAVLNode*>(nullptr));
  } else {
    // The neighbour in order from the taller side takes the node's place.
    bool fromLeft = AvlHeightOf(node->m_right) < AvlHeightOf(node->m_left);
    CAVLNode* replacement = fromLeft ? AvlRightmost(node->m_left) : AvlLeftmost(node->m_right);
    // A direct child keeps its own subtree on that side and takes over the node's other subtree;
    // rebalancing starts at it.
    if (replacement == node->m_left) {
      replacement->m_right = node->m_right;
      start = replacement;
    } else if (replacement == node->m_right) {
      replacement->m_left = node->m_left;
      start = replacement;
    } else {
      // The replacement, as the extreme of its subtree, has at most one child, which moves up into
      // its place. Rebalancing starts at its old parent, which ends up below the replacement, so
      // the climb passes through the new position.
      start = replacement->m_parent;
      CAVLNode* onlyChild = fromLeft ? replacement->m_left : replacement->m_right;
      AvlReplaceChild(root, replacement->m_parent, replacement, onlyChild);
      replacement->m_left = node->m_left;
      replacement->m_right = node->m_right;
    }
    for (CAVLNode* child : {replacement->m_left, replacement->m_right}) {
      if (child != nullptr) {
        child->m_parent = replacement;
      }
    }
    // Taking the node's old height lets AvlRebalance stop early at this position when the height
    // did not change.
    replacement->m_height = node->m_height;
    AvlReplaceChild(root, node->m_parent, node, replacement);
  }
  AvlRebalance(root, start);
  // The unit is freed only after every link to it is gone.
  m_pool->free(node);
}

void CAVLTree::removeObject(const void* object) {
  CAVLNode* node = findObject(object);
  if (node != nullptr) {
    removeNode(node);
  }
}

CAVLNode* CAVLTree::updateNode(CAVLNode* node) {
  void* object = node->m_object;
  // The passed node's unit is freed, so callers must use the returned node, which now sits after
  // any equal keys.
  removeNode(node);
  return addObject(object);
}

CAVLNode* CAVLTree::updateObject(const void* object) {
  CAVLNode* node = findObject(object);
  return node != nullptr ? updateNode(node) : nullptr;
}

CAVLNode* CAVLTree::findObject(const void* object) {
  for (CAVLNode* node = searchFirstEqual(object);
       node != nullptr && m_compare(node->m_object, object) == 0; node = getNextNode(node)) {
    if (node->m_object == object) {
      return node;
    }
  }
  return nullptr;
}

void CAVLTree::removeAll() {
  m_pool->freeAll();
  // freeAll empties unit 0 too, so the holder is taken again at once to keep Root() valid.
  TakeRootHolder();
}

CAVLNode* CAVLTree::getSmallest() {
  CAVLNode* root = Root();
  return root != nullptr ? AvlLeftmost(root) : nullptr;
}

CAVLNode* CAVLTree::getLargest() {
  CAVLNode* root = Root();
  return root != nullptr ? AvlRightmost(root) : nullptr;
}

CAVLNode* CAVLTree::getNextNode(CAVLNode* node) { return AvlNext(node); }

CAVLNode* CAVLTree::getPrevNode(CAVLNode* node) { return AvlPrev(node); }

CAVLNode* CAVLTree::searchFirstEqual(const void* key) {
  return AvlSearch(Root(), key, m_compare, kAvlFirstEqual);
}

CAVLNode* CAVLTree::searchLastEqual(const void* key) {
  return AvlSearch(Root(), key, m_compare, kAvlLastEqual);
}

CAVLNode* CAVLTree::searchLastLess(const void* key) {
  return AvlSearch(Root(), key, m_compare, kAvlLastLess);
}

CAVLNode* CAVLTree::searchLastLessEqual(const void* key) {
  return AvlSearch(Root(), key, m_compare, kAvlLastLessEqual);
}

CAVLNode* CAVLTree::searchFirstGreat(const void* key) {
  return AvlSearch(Root(), key, m_compare, kAvlFirstGreat);
}

CAVLNode* CAVLTree::searchFirstGreatEqual(const void* key) {
  return AvlSearch(Root(), key, m_compare, kAvlFirstGreatEqual);
}

int CAVLTree::getReuseID() { return m_pool->GetReuseID(); }

bool CAVLTree::StructureIsValid(CAVLNode* node) {
  if (node == nullptr) {
    return true;
  }
  for (CAVLNode* child : {node->m_left, node->m_right}) {
    if (child != nullptr && child->m_parent != node) {
      return false;
    }
  }
  int left = AvlHeightOf(node->m_left);
  int right = AvlHeightOf(node->m_right);
  // For example, children of heights 2 and 1 need m_height 3, while heights 2 and 0 fail the
  // balance test.
  if (node->m_height != (left > right ? left : right) + 1 || abs(left - right) > 1) {
    return false;
  }
  return StructureIsValid(node->m_left) && StructureIsValid(node->m_right);
}

bool CAVLTree::OrderIsValid(CAVLNode* node) {
  if (node == nullptr) {
    return true;
  }
  if (!OrderIsValid(node->m_left)) {
    return false;
  }
  if (pLastNode != nullptr && m_compare(pLastNode->m_object, node->m_object) > 0) {
    return false;
  }
  pLastNode = node;
  return OrderIsValid(node->m_right);
}

const char* CAVLTree::isValid(int count) {
  if (!StructureIsValid(Root())) {
    return "Node invalid";
  }
  pLastNode = nullptr;
  if (!OrderIsValid(Root())) {
    return "Order invalid";
  }
  int nodes = 0;
  CAVLNode* previous = nullptr;
  // This second walk goes through AvlNext, which relies on parent links, so it checks successor
  // navigation as well as the count.
  for (CAVLNode* node = getSmallest(); node != nullptr; node = getNextNode(node)) {
    if (previous != nullptr && m_compare(previous->m_object, node->m_object) > 0) {
      return "compare failed";
    }
    previous = node;
    nodes++;
  }
  return count == -1 || count == nodes ? nullptr : "invalid node count";
}
