// A first-in first-out byte queue kept in a chain of fixed-size chunks. A
// record pushed at the back lies whole in one chunk, so its address stays
// valid until it is consumed; the front is consumed in any byte count.
// An emptied chunk is kept for the next one needed, so a queue that is
// filled and drained steadily allocates nothing. No lock: the owner
// serialises access.
#ifndef QDXC_DATASTRUCT_CACHELIST_H
#define QDXC_DATASTRUCT_CACHELIST_H

#include <functional>

class CCacheList {
 public:
  // One empty chunk of chunkSize bytes.
  explicit CCacheList(int chunkSize);
  virtual ~CCacheList();
  CCacheList(const CCacheList&) = delete;
  CCacheList& operator=(const CCacheList&) = delete;

  // Copies the record to the back and returns the address of the copy; null
  // (nothing stored) for a record longer than one chunk or a negative length.
  char* PushBack(const void* data, int length);
  // The held bytes of the head chunk; length is lowered to their count when
  // it asked for more. Null, length unchanged, when the head chunk is empty.
  char* GetData(int& length);
  // Consumes up to length bytes of the head chunk only; returns the count.
  int PopFront(int length);
  bool IsEmpty();
  // Consumes everything; one chunk remains.
  void Clear();

  int GetChunkSize() const { return m_chunkSize; }

  // Calls visit with the whole memory of every chunk kept, the spare one
  // and consumed bytes included: what the queue leaves readable.
  void ForEachChunk(const std::function<void(const char* data, int size)>& visit) const;

 private:
  struct TChunk {
    int capacity;
    char* buffer;
    int held;
    char* start;
    TChunk* next;
  };

  // The spare chunk when there is one, else a new one; empty either way.
  TChunk* NewChunk();
  // Keeps the chunk as the spare, or frees it when a spare is kept already.
  void RetireChunk(TChunk* chunk);
  static void DeleteChunk(TChunk* chunk);
  static char* Place(TChunk* chunk, char* at, const void* data, int length);

  TChunk* m_head;
  TChunk* m_tail;
  int m_chunkSize;
  TChunk* m_spare = nullptr;
};

#endif
