// The link work shared by the AVL trees of the library: walking, searching
// under a comparison, rotations and rebalancing. A node type has the members
// m_object, m_parent, m_left, m_right and m_height (a leaf has 1, an absent
// child counts 0); the tree's root is passed as a reference to wherever the
// tree keeps it.
#ifndef QDXC_DATASTRUCT_AVLLINKS_H
#define QDXC_DATASTRUCT_AVLLINKS_H

#include <algorithm>

#include "utility/Stop.h"

// Which comparison results (node's object against the key) a search keeps,
// and where it goes on an equal node: left toward the first of the equal
// ones, or right toward the last.
struct TAvlSearchRule {
  bool keepLess;
  bool keepEqual;
  bool keepGreater;
  bool equalGoesLeft;
};

const TAvlSearchRule kAvlFirstEqual = {false, true, false, true};
const TAvlSearchRule kAvlLastEqual = {false, true, false, false};
const TAvlSearchRule kAvlLastLess = {true, false, false, true};
const TAvlSearchRule kAvlLastLessEqual = {true, true, false, false};
const TAvlSearchRule kAvlFirstGreat = {false, false, true, false};
const TAvlSearchRule kAvlFirstGreatEqual = {false, true, true, true};

template <class Node>
int AvlHeightOf(const Node* node) {
  return node != nullptr ? node->m_height : 0;
}

template <class Node>
void AvlUpdateHeight(Node* node) {
  node->m_height = std::max(AvlHeightOf(node->m_left), AvlHeightOf(node->m_right)) + 1;
}

template <class Node>
Node* AvlLeftmost(Node* node) {
  while (node->m_left != nullptr) {
    node = node->m_left;
  }
  return node;
}

template <class Node>
Node* AvlRightmost(Node* node) {
  while (node->m_right != nullptr) {
    node = node->m_right;
  }
  return node;
}

template <class Node>
Node* AvlNext(Node* node) {
  if (node->m_right != nullptr) {
    return AvlLeftmost(node->m_right);
  }
  while (node->m_parent != nullptr && node->m_parent->m_right == node) {
    node = node->m_parent;
  }
  return node->m_parent;
}

template <class Node>
Node* AvlPrev(Node* node) {
  if (node->m_left != nullptr) {
    return AvlRightmost(node->m_left);
  }
  while (node->m_parent != nullptr && node->m_parent->m_left == node) {
    node = node->m_parent;
  }
  return node->m_parent;
}

// Descends from root and returns the last node met whose comparison with key
// the rule keeps. compare must answer -1, 0 or 1; anything else is a
// design-error stop.
template <class Node, class Compare>
Node* AvlSearch(Node* root, const void* key, Compare compare, const TAvlSearchRule& rule) {
  Node* found = nullptr;
  for (Node* node = root; node != nullptr;) {
    bool keep;
    bool goLeft;
    switch (compare(node->m_object, key)) {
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
        QDXC_DESIGN_ERROR("Invalid return value of compare function");
    }
    if (keep) {
      found = node;
    }
    node = goLeft ? node->m_left : node->m_right;
  }
  return found;
}

// Puts newChild where oldChild hung under parent (or at the root).
template <class Node>
void AvlReplaceChild(Node*& root, Node* parent, Node* oldChild, Node* newChild) {
  if (parent == nullptr) {
    root = newChild;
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
template <class Node>
Node* AvlRotateLeft(Node*& root, Node* node) {
  Node* child = node->m_right;
  node->m_right = child->m_left;
  if (child->m_left != nullptr) {
    child->m_left->m_parent = node;
  }
  AvlReplaceChild(root, node->m_parent, node, child);
  child->m_left = node;
  node->m_parent = child;
  AvlUpdateHeight(node);
  AvlUpdateHeight(child);
  return child;
}

// The mirror image of AvlRotateLeft.
template <class Node>
Node* AvlRotateRight(Node*& root, Node* node) {
  Node* child = node->m_left;
  node->m_left = child->m_right;
  if (child->m_right != nullptr) {
    child->m_right->m_parent = node;
  }
  AvlReplaceChild(root, node->m_parent, node, child);
  child->m_right = node;
  node->m_parent = child;
  AvlUpdateHeight(node);
  AvlUpdateHeight(child);
  return child;
}

// Restores heights and balance from node up to the root; stops early where a
// balanced node's height did not change.
template <class Node>
void AvlRebalance(Node*& root, Node* node) {
  while (node != nullptr) {
    Node* parent = node->m_parent;
    int left = AvlHeightOf(node->m_left);
    int right = AvlHeightOf(node->m_right);
    if (right - left >= 2) {
      Node* child = node->m_right;
      if (AvlHeightOf(child->m_right) < AvlHeightOf(child->m_left)) {
        AvlRotateRight(root, child);
      }
      AvlRotateLeft(root, node);
    } else if (left - right >= 2) {
      Node* child = node->m_left;
      if (AvlHeightOf(child->m_left) < AvlHeightOf(child->m_right)) {
        AvlRotateLeft(root, child);
      }
      AvlRotateRight(root, node);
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

// Links node under the last node of the descent from root, going left when
// the new object compares below the node's and right otherwise (equal keys
// go after the existing ones), then rebalances.
template <class Node, class Compare>
void AvlInsert(Node*& root, Node* node, Compare compare) {
  if (root == nullptr) {
    root = node;
    return;
  }
  Node* parent = root;
  for (;;) {
    Node*& child = compare(node->m_object, parent->m_object) < 0 ? parent->m_left : parent->m_right;
    if (child == nullptr) {
      child = node;
      break;
    }
    parent = child;
  }
  node->m_parent = parent;
  AvlRebalance(root, parent);
}

#endif
