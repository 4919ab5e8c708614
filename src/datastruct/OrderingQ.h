// Puts records that arrive out of order, each with its sequence number, back
// into sequence order within a window of numbers ahead of the next expected
// one. The record bytes are copied into a chunked store in arrival order.
// No lock: one thread uses a queue.
#ifndef QDXC_DATASTRUCT_ORDERINGQ_H
#define QDXC_DATASTRUCT_ORDERINGQ_H

#include "datastruct/CacheList.h"

class COrderingQ {
 public:
  // window slots (at least 1), 2 x window item records, a store of
  // chunkSize-byte chunks; the next expected number is 1.
  COrderingQ(int window, int chunkSize);
  virtual ~COrderingQ();
  COrderingQ(const COrderingQ&) = delete;
  COrderingQ& operator=(const COrderingQ&) = delete;

  // Stores a copy of the record under its number; false for a number below
  // the next expected one, at or beyond next + window, already held, or a
  // record that does not fit a chunk.
  bool EnQueue(int sequenceNo, const void* data, int length);
  // The record of the next expected number and its length; null (length
  // untouched) while it has not arrived.
  char* QueueFront(int& length);
  // Moves on to the next number, giving up the current one when missing.
  void DeQueue();
  // Empties everything; the next expected number is 1.
  void Clear() { Clear(1); }
  // Empties everything; the next expected number is first (for a stream
  // taken up in the middle).
  void Clear(int first);

  long long GetNextSequenceNo() const { return m_next; }

 private:
  struct TItem {
    char* data;
    int length;
    bool released;
  };

  TItem** m_slots;
  int m_window;
  int m_head;
  TItem* m_items;
  int m_itemCount;
  int m_oldest;
  int m_free;
  CCacheList m_store;
  // Wider than a sequence number: next + window, and the number after the
  // largest one, stay representable.
  long long m_next;
};

#endif
