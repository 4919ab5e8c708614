// An ordered index of object pointers: a height-balanced (AVL) tree ordered
// by a comparison function over the objects, which stay owned by the caller.
// Equal keys are allowed and kept in insertion order.
#ifndef QDXC_DATASTRUCT_INDEX_H
#define QDXC_DATASTRUCT_INDEX_H

#include <deque>

struct CIndexNode {
  void* m_object;  // not owned
  CIndexNode* m_parent;
  CIndexNode* m_left;
  CIndexNode* m_right;
  int m_height;  // a leaf has 1, an absent child counts 0
};

// Returns 1 when a orders after b, 0 when equal, -1 when before; exactly
// these three values are allowed.
typedef int (*IndexCompareFunc)(const void* a, const void* b);

class CIndex {
 public:
  explicit CIndex(IndexCompareFunc compare);
  virtual ~CIndex();
  CIndex(const CIndex&) = delete;
  CIndex& operator=(const CIndex&) = delete;

  CIndexNode* addObject(void* object);
  // Removes the node holding exactly this pointer; nothing when absent.
  void removeObject(void* object);
  // The node holding exactly this pointer, or null.
  CIndexNode* findObject(void* object);
  // Removing may move another object into this node: a node pointer names
  // a position, not an object, once anything has been removed.
  void removeNode(CIndexNode* node);

  // Searches compare (node's object, key); null when no node qualifies.
  CIndexNode* searchFirstEqual(void* key);
  CIndexNode* searchLastEqual(void* key);
  CIndexNode* searchLastLess(void* key);
  CIndexNode* searchLastLessEqual(void* key);
  CIndexNode* searchFirstGreat(void* key);
  CIndexNode* searchFirstGreatEqual(void* key);

  CIndexNode* getSmallest();
  CIndexNode* getLargest();
  CIndexNode* getNextNode(CIndexNode* node);
  CIndexNode* getPrevNode(CIndexNode* node);

  // Forgets every node; the objects are untouched.
  void clear();

  // The root, for walking the tree as a whole; null when empty.
  CIndexNode* getRoot() const { return m_root; }

 private:
  CIndexNode* NewNode(void* object);

  std::deque<CIndexNode> m_nodes;  // only grows: node addresses stay stable
  CIndexNode* m_root;
  CIndexNode* m_freeList;  // linked through m_right
  IndexCompareFunc m_compare;
};

#endif
