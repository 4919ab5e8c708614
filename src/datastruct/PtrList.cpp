/*
 * Builds a circular doubly linked list of void pointers around a single sentinel node. Nodes come
 * from an allocator that carves them from chunks of 32 and keeps returned nodes on a free stack.
 * Returned nodes go back to that stack, never to the heap; chunks are deleted only when the
 * allocator is destroyed.
 */
#include "datastruct/PtrList.h"

namespace {

const int kNodesPerChunk = 32;

struct TPtrListChunk {
  TPtrListChunk* previous;
  TPtrListNode nodes[kNodesPerChunk];
};

static_assert(sizeof(TPtrListChunk) == 776, "chunk layout");

}  // namespace

CPtrListAllocator::CPtrListAllocator() : m_chunks(nullptr), m_freeNodes(nullptr) {}

CPtrListAllocator::~CPtrListAllocator() {
  auto* chunk = static_cast<TPtrListChunk*>(m_chunks);
  while (chunk != nullptr) {
    TPtrListChunk* previous = chunk->previous;
    delete chunk;
    chunk = previous;
  }
}

TPtrListNode* CPtrListAllocator::GetNode() {
  if (m_freeNodes == nullptr) {
    auto* chunk = new TPtrListChunk;
    chunk->previous = static_cast<TPtrListChunk*>(m_chunks);
    m_chunks = chunk;
    // Chains the new chunk's nodes in address order, so the next 32 GetNode calls hand them out
    // from first to last.
    for (int i = 0; i + 1 < kNodesPerChunk; i++) {
      chunk->nodes[i].next = &chunk->nodes[i + 1];
    }
    chunk->nodes[kNodesPerChunk - 1].next = nullptr;
    m_freeNodes = chunk->nodes;
  }
  TPtrListNode* node = m_freeNodes;
  m_freeNodes = node->next;
  return node;
}

void CPtrListAllocator::PutNode(TPtrListNode* node) {
  node->next = m_freeNodes;
  m_freeNodes = node;
}

int CPtrListAllocator::GetChunkCount() const {
  int count = 0;
  for (auto* chunk = static_cast<const TPtrListChunk*>(m_chunks); chunk != nullptr;
       chunk = chunk->previous) {
    count++;
  }
  return count;
}

// The sentinel also comes from the allocator, so even an empty list takes one chunk. It links to
// itself and is never counted in m_count.
CPtrList::CPtrList() : m_sentinel(m_allocator.GetNode()), m_count(0) {
  m_sentinel->next = m_sentinel;
  m_sentinel->prev = m_sentinel;
  m_sentinel->data = nullptr;
}

CPtrList::~CPtrList() {
  Clear();
  m_allocator.PutNode(m_sentinel);
}

CPtrListIterator CPtrList::Insert(CPtrListIterator position, void* data) {
  TPtrListNode* after = position.GetNode();
  TPtrListNode* node = m_allocator.GetNode();
  node->data = data;
  node->next = after;
  node->prev = after->prev;
  after->prev->next = node;
  after->prev = node;
  m_count++;
  return CPtrListIterator(node);
}

CPtrListIterator CPtrList::Erase(CPtrListIterator position) {
  TPtrListNode* node = position.GetNode();
  // Erasing at the sentinel is refused, so the list stays intact and the same position is
  // returned.
  if (node == m_sentinel) {
    return position;
  }
  TPtrListNode* next = node->next;
  node->prev->next = next;
  next->prev = node->prev;
  m_allocator.PutNode(node);
  m_count--;
  return CPtrListIterator(next);
}

void CPtrList::Remove(void* data) {
  for (CPtrListIterator it = Begin(); it != End();) {
    // Erase returns the successor, so the loop advances in both branches, and every node holding
    // data is removed, not only the first.
    it = *it == data ? Erase(it) : ++it;
  }
}

void CPtrList::Clear() {
  for (TPtrListNode* node = m_sentinel->next; node != m_sentinel;) {
    TPtrListNode* next = node->next;
    m_allocator.PutNode(node);
    node = next;
  }
  m_sentinel->next = m_sentinel;
  m_sentinel->prev = m_sentinel;
  m_count = 0;
}
