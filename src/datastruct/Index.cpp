#include "datastruct/Index.h"

#include <algorithm>

#include "utility/Stop.h"

namespace {

const char kInvalidCompare[] = "Invalid return value of compare function";

int HeightOf(const CIndexNode* node) { return node != nullptr ? node->m_height : 0; }

void UpdateHeight(CIndexNode* node) {
  node->m_height = std::max(HeightOf(node->m_left), HeightOf(node->m_right)) + 1;
}

CIndexNode* Leftmost(CIndexNode* node) {
  while (node->m_left != nullptr) {
    node = node->m_left;
  }
  return node;
}

CIndexNode* Rightmost(CIndexNode* node) {
  while (node->m_right != nullptr) {
    node = node->m_right;
  }
  return node;
}

}  // namespace

CIndex::CIndex(IndexCompareFunc compare)
    : m_root(nullptr), m_freeList(nullptr), m_compare(compare) {}

CIndex::~CIndex() = default;

CIndexNode* CIndex::NewNode(void* object) {
  CIndexNode* node = m_freeList;
  if (node != nullptr) {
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
  if (m_root == nullptr) {
    m_root = node;
    return node;
  }
  CIndexNode* parent = m_root;
  for (;;) {
    // Equal keys go right, so they stay in insertion order.
    CIndexNode*& child = m_compare(object, parent->m_object) < 0 ? parent->m_left : parent->m_right;
    if (child == nullptr) {
      child = node;
      break;
    }
    parent = child;
  }
  node->m_parent = parent;
  Rebalance(parent);
  return node;
}

void CIndex::removeObject(void* object) {
  CIndexNode* node = findObject(object);
  if (node != nullptr) {
    removeNode(node);
  }
}

CIndexNode* CIndex::findObject(void* object) {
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
    CIndexNode* neighbour = HeightOf(node->m_left) > HeightOf(node->m_right)
                                ? Rightmost(node->m_left)
                                : Leftmost(node->m_right);
    node->m_object = neighbour->m_object;
    node = neighbour;
  }
  CIndexNode* parent = node->m_parent;
  ReplaceChild(parent, node, nullptr);
  if (parent != nullptr) {
    Rebalance(parent);
  }
  *node = CIndexNode{nullptr, nullptr, nullptr, m_freeList, 0};
  m_freeList = node;
}

// Descends from the root and returns the last node met whose comparison
// with key the rule keeps; on an equal node the descent goes toward the
// first or the last of the equal ones.
CIndexNode* CIndex::Search(void* key, const TSearchRule& rule) {
  CIndexNode* found = nullptr;
  for (CIndexNode* node = m_root; node != nullptr;) {
    bool keep;
    bool goLeft;
    switch (m_compare(node->m_object, key)) {
      case -1:
        keep = rule.keepLess;
        goLeft = false;
        break;
      case 0:
        keep = rule.keepEqual;
        goLeft = rule.equalGoesLeft;
        break;
      case 1:
        keep = rule.keepGreater;
        goLeft = true;
        break;
      default:
        QDXC_DESIGN_ERROR(kInvalidCompare);
    }
    if (keep) {
      found = node;
    }
    node = goLeft ? node->m_left : node->m_right;
  }
  return found;
}

CIndexNode* CIndex::searchFirstEqual(void* key) { return Search(key, {false, true, false, true}); }

CIndexNode* CIndex::searchLastEqual(void* key) { return Search(key, {false, true, false, false}); }

CIndexNode* CIndex::searchLastLess(void* key) { return Search(key, {true, false, false, true}); }

CIndexNode* CIndex::searchLastLessEqual(void* key) {
  return Search(key, {true, true, false, false});
}

CIndexNode* CIndex::searchFirstGreat(void* key) { return Search(key, {false, false, true, false}); }

CIndexNode* CIndex::searchFirstGreatEqual(void* key) {
  return Search(key, {false, true, true, true});
}

CIndexNode* CIndex::getSmallest() { return m_root != nullptr ? Leftmost(m_root) : nullptr; }

CIndexNode* CIndex::getLargest() { return m_root != nullptr ? Rightmost(m_root) : nullptr; }

CIndexNode* CIndex::getNextNode(CIndexNode* node) {
  if (node->m_right != nullptr) {
    return Leftmost(node->m_right);
  }
  while (node->m_parent != nullptr && node->m_parent->m_right == node) {
    node = node->m_parent;
  }
  return node->m_parent;
}

CIndexNode* CIndex::getPrevNode(CIndexNode* node) {
  if (node->m_left != nullptr) {
    return Rightmost(node->m_left);
  }
  while (node->m_parent != nullptr && node->m_parent->m_left == node) {
    node = node->m_parent;
  }
  return node->m_parent;
}

void CIndex::clear() {
  m_nodes.clear();
  m_root = nullptr;
  m_freeList = nullptr;
}

void CIndex::ReplaceChild(CIndexNode* parent, CIndexNode* oldChild, CIndexNode* newChild) {
  if (parent == nullptr) {
    m_root = newChild;
  } else if (parent->m_left == oldChild) {
    parent->m_left = newChild;
  } else {
    parent->m_right = newChild;
  }
  if (newChild != nullptr) {
    newChild->m_parent = parent;
  }
}

// The right child takes the node's place; the node becomes its left child.
CIndexNode* CIndex::RotateLeft(CIndexNode* node) {
  CIndexNode* child = node->m_right;
  node->m_right = child->m_left;
  if (child->m_left != nullptr) {
    child->m_left->m_parent = node;
  }
  ReplaceChild(node->m_parent, node, child);
  child->m_left = node;
  node->m_parent = child;
  UpdateHeight(node);
  UpdateHeight(child);
  return child;
}

// The mirror image of RotateLeft.
CIndexNode* CIndex::RotateRight(CIndexNode* node) {
  CIndexNode* child = node->m_left;
  node->m_left = child->m_right;
  if (child->m_right != nullptr) {
    child->m_right->m_parent = node;
  }
  ReplaceChild(node->m_parent, node, child);
  child->m_right = node;
  node->m_parent = child;
  UpdateHeight(node);
  UpdateHeight(child);
  return child;
}

// Restores heights and balance from node up to the root; stops early where a
// balanced node's height did not change.
void CIndex::Rebalance(CIndexNode* node) {
  while (node != nullptr) {
    CIndexNode* parent = node->m_parent;
    int left = HeightOf(node->m_left);
    int right = HeightOf(node->m_right);
    if (right - left >= 2) {
      CIndexNode* child = node->m_right;
      if (HeightOf(child->m_right) < HeightOf(child->m_left)) {
        RotateRight(child);
      }
      RotateLeft(node);
    } else if (left - right >= 2) {
      CIndexNode* child = node->m_left;
      if (HeightOf(child->m_left) < HeightOf(child->m_right)) {
        RotateLeft(child);
      }
      RotateRight(node);
    } else {
      int height = std::max(left, right) + 1;
      if (height == node->m_height) {
        return;
      }
      node->m_height = height;
    }
    node = parent;
  }
}
