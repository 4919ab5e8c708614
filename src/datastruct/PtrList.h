// A circular doubly linked list of untyped pointers whose nodes come from a
// chunked node allocator of its own, not one heap allocation per node.
#ifndef QDXC_DATASTRUCT_PTRLIST_H
#define QDXC_DATASTRUCT_PTRLIST_H

struct TPtrListNode {
  TPtrListNode* next;
  TPtrListNode* prev;
  void* data;  // not owned
};

// Hands out nodes from chunks of 32; nodes given back are reused last in,
// first out; chunks are freed only with the allocator.
class CPtrListAllocator {
 public:
  CPtrListAllocator();
  ~CPtrListAllocator();
  CPtrListAllocator(const CPtrListAllocator&) = delete;
  CPtrListAllocator& operator=(const CPtrListAllocator&) = delete;

  TPtrListNode* GetNode();
  void PutNode(TPtrListNode* node);
  int GetChunkCount() const;

 private:
  void* m_chunks;  // newest chunk; each begins with a link to the one before
  TPtrListNode* m_freeNodes;
};

// A position in a list.
class CPtrListIterator {
 public:
  explicit CPtrListIterator(TPtrListNode* node = nullptr) : m_node(node) {}
  void* operator*() const { return m_node->data; }
  CPtrListIterator& operator++() {
    m_node = m_node->next;
    return *this;
  }
  CPtrListIterator& operator--() {
    m_node = m_node->prev;
    return *this;
  }
  bool operator==(const CPtrListIterator& other) const { return m_node == other.m_node; }
  bool operator!=(const CPtrListIterator& other) const { return m_node != other.m_node; }
  TPtrListNode* GetNode() const { return m_node; }

 private:
  TPtrListNode* m_node;
};

class CPtrList {
 public:
  CPtrList();
  virtual ~CPtrList();
  CPtrList(const CPtrList&) = delete;
  CPtrList& operator=(const CPtrList&) = delete;

  // Links data in just before position (before End() appends).
  CPtrListIterator Insert(CPtrListIterator position, void* data);
  // Unlinks the element at position and returns the one that followed;
  // End() is not an element and is returned unchanged.
  CPtrListIterator Erase(CPtrListIterator position);
  // Erases every element holding data, first to last.
  void Remove(void* data);
  // Gives every element back; the chunks stay with the allocator.
  void Clear();

  CPtrListIterator Begin() const { return CPtrListIterator(m_sentinel->next); }
  CPtrListIterator End() const { return CPtrListIterator(m_sentinel); }
  int GetCount() const { return m_count; }
  const CPtrListAllocator& GetAllocator() const { return m_allocator; }

 private:
  CPtrListAllocator m_allocator;
  TPtrListNode* m_sentinel;
  int m_count;
};

#endif
