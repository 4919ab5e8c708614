/*
 * Keeps the AVL tree's nodes in a deque and recycles removed ones through a free list linked by
 * m_right, so node addresses do not change until clear. Insertion and searches go through the
 * AvlLinks helpers with the stored comparison. Removal copies objects down to a leaf, so only
 * leaves are unlinked.
 */
#include "datastruct/Index.h"

#include "datastruct/AvlLinks.h"

CIndex::CIndex(IndexCompareFunc compare)
    : m_root(nullptr), m_freeList(nullptr), m_compare(compare) {}

CIndex::~CIndex() = default;

CIndexNode* CIndex::NewNode(void* object) {
  CIndexNode* node = m_freeList;
  if (node != nullptr) {
    // A recycled node's m_right holds the next free node, and it is read before the node is reset.
    m_freeList = node->m_right;
  } else {
    m_nodes.push_back(CIndexNode{});
    node = &m_nodes.back();
  }
  *node = CIndexNode{object, nullptr, nullptr, nullptr, 1};
  return node;
}

CIndexNode* CIndex::addObject(void* object) {
  CIndexNode* node = NewNode(object);
  AvlInsert(m_root, node, m_compare);
  return node;
}

void CIndex::removeObject(void* object) {
  CIndexNode* node = findObject(object);
  if (node != nullptr) {
    removeNode(node);
  }
}

CIndexNode* CIndex::findObject(void* object) {
  // Equal keys lie next to each other in order, so the walk stops at the first non-equal node.
  // Among the equal nodes, only the exact pointer matches.
  for (CIndexNode* node = searchFirstEqual(object);
       node != nullptr && m_compare(node->m_object, object) == 0; node = getNextNode(node)) {
    if (node->m_object == object) {
      return node;
    }
  }
  return nullptr;
}

void CIndex::removeNode(CIndexNode* node) {
  if (node == nullptr) {
    return;
  }
  // Move the object down to a leaf by taking over the neighbour's object
  // from the higher side, then cut the leaf.
  while (node->m_height != 1) {
    // The neighbour comes from the taller side; with equal heights it is the successor. For
    // example, left height 2 and right 1 takes the predecessor. Each step moves lower until a leaf
    // is reached.
    CIndexNode* neighbour = AvlHeightOf(node->m_left) > AvlHeightOf(node->m_right)
                                ? AvlRightmost(node->m_left)
                                : AvlLeftmost(node->m_right);
    node->m_object = neighbour->m_object;
    node = neighbour;
  }
  CIndexNode* parent = node->m_parent;
  // The leaf is detached from its parent, or the root becomes empty. Rebalancing then starts at
  // the parent.
  AvlReplaceChild(m_root, parent, node, static_cast<CIndexNode*>(nullptr));
  if (parent != nullptr) {
    AvlRebalance(m_root, parent);
  }
  *node = CIndexNode{nullptr, nullptr, nullptr, m_freeList, 0};
  m_freeList = node;
}

CIndexNode* CIndex::searchFirstEqual(void* key) {
  return AvlSearch(m_root, key, m_compare, kAvlFirstEqual);
}

CIndexNode* CIndex::searchLastEqual(void* key) {
  return AvlSearch(m_root, key, m_compare, kAvlLastEqual);
}

CIndexNode* CIndex::searchLastLess(void* key) {
  return AvlSearch(m_root, key, m_compare, kAvlLastLess);
}

CIndexNode* CIndex::searchLastLessEqual(void* key) {
  return AvlSearch(m_root, key, m_compare, kAvlLastLessEqual);
}

CIndexNode* CIndex::searchFirstGreat(void* key) {
  return AvlSearch(m_root, key, m_compare, kAvlFirstGreat);
}

CIndexNode* CIndex::searchFirstGreatEqual(void* key) {
  return AvlSearch(m_root, key, m_compare, kAvlFirstGreatEqual);
}

CIndexNode* CIndex::getSmallest() { return m_root != nullptr ? AvlLeftmost(m_root) : nullptr; }

CIndexNode* CIndex::getLargest() { return m_root != nullptr ? AvlRightmost(m_root) : nullptr; }

CIndexNode* CIndex::getNextNode(CIndexNode* node) { return AvlNext(node); }

CIndexNode* CIndex::getPrevNode(CIndexNode* node) { return AvlPrev(node); }

void CIndex::clear() {
  // Emptying the deque invalidates every node pointer handed out, so the free list is dropped too.
  m_nodes.clear();
  m_root = nullptr;
  m_freeList = nullptr;
}
