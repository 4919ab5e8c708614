// An ordered index of object pointers under a caller's compare function,
// balanced as an AVL tree whose nodes live in a fixed-unit pool: unit 0 of
// the pool holds the root, so a tree kept in a reusable region can be taken
// over again through the pool's block id. Equal keys are allowed and kept
// in insertion order.
#ifndef QDXC_DATASTRUCT_AVLTREE_H
#define QDXC_DATASTRUCT_AVLTREE_H

#include "utility/BaseObject.h"

class CFixMem;
class IMemoryAllocator;

// One 40-byte unit of the tree's pool.
struct CAVLNode {
  void* m_object;  // the indexed record, not owned
  CAVLNode* m_parent;
  CAVLNode* m_left;   // smaller keys
  CAVLNode* m_right;  // greater or equal keys
  int m_height;       // a leaf has 1, an absent child counts 0
};

// Must answer -1, 0 or 1 for (first object, second object).
typedef int (*AVLCompareFunc)(const void*, const void*);

class CAVLTree : public CBaseObject {
 public:
  // Nodes come from a pool of maxNodes + 1 units per block (the extra one
  // holds the root). Taking over (reuse) a pool that holds no unit is a
  // runtime-error stop.
  CAVLTree(int maxNodes, AVLCompareFunc compare, IMemoryAllocator* allocator, bool reuse,
           int reuseId, int readOnly);
  // Deletes the pool object; its blocks stay in the allocator's region.
  ~CAVLTree() override;
  CAVLTree(const CAVLTree&) = delete;
  CAVLTree& operator=(const CAVLTree&) = delete;

  bool isA(const char* typeName) const override;
  void output(CLogger* logger, int indent = 0) override;
  const char* getType() const override;

  // A new node for object, after every node of an equal key.
  CAVLNode* addObject(const void* object);
  // Unlinks the node (other nodes keep their objects), rebalances and frees
  // its unit.
  void removeNode(CAVLNode* node);
  // Removes the node holding exactly this pointer; nothing when absent.
  void removeObject(const void* object);
  // Re-sorts a node whose object's key changed; returns its new node.
  CAVLNode* updateNode(CAVLNode* node);
  // updateNode of the object's node; null when the object is not indexed.
  CAVLNode* updateObject(const void* object);
  // The node holding exactly this pointer, or null.
  CAVLNode* findObject(const void* object);
  // Empties the tree and its pool (the root holder is taken again).
  void removeAll();

  CAVLNode* getRoot();
  void setRoot(CAVLNode* root);
  CAVLNode* getSmallest();
  CAVLNode* getLargest();
  CAVLNode* getNextNode(CAVLNode* node);
  CAVLNode* getPrevNode(CAVLNode* node);

  // Searches compare (node's object, key); null when no node qualifies.
  CAVLNode* searchFirstEqual(const void* key);
  CAVLNode* searchLastEqual(const void* key);
  CAVLNode* searchLastLess(const void* key);
  CAVLNode* searchLastLessEqual(const void* key);
  CAVLNode* searchFirstGreat(const void* key);
  CAVLNode* searchFirstGreatEqual(const void* key);

  int getReuseID();
  // Null when structure, order and node count (unless count is -1) hold;
  // otherwise "Node invalid", "Order invalid", "compare failed" or
  // "invalid node count". Uses the process-wide pLastNode: one check at a
  // time per process.
  const char* isValid(int count = -1);

 private:
  CAVLNode*& Root();
  void TakeRootHolder();
  bool StructureIsValid(CAVLNode* node);
  bool OrderIsValid(CAVLNode* node);

  CFixMem* m_pool;
  AVLCompareFunc m_compare;
};

// The previous node of the in-order walk of CAVLTree::isValid.
extern CAVLNode* pLastNode;

#endif
