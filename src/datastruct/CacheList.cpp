/*
 * Queues bytes in a singly linked chain of chunks. PushBack writes into the tail chunk after its
 * held bytes, while GetData and PopFront read and consume from the start of the head chunk. A
 * chunk's held bytes begin at start, and consuming moves start forward. An emptied head chunk is
 * unlinked and kept as the one spare that NewChunk hands out again.
 */
#include "datastruct/CacheList.h"

#include <cstring>

// A negative size is taken as 0, and then only zero-length records fit.
CCacheList::CCacheList(int chunkSize) : m_chunkSize(chunkSize < 0 ? 0 : chunkSize) {
  m_head = m_tail = NewChunk();
}

CCacheList::~CCacheList() {
  if (m_spare != nullptr) {
    DeleteChunk(m_spare);
  }
  while (m_head != nullptr) {
    TChunk* next = m_head->next;
    DeleteChunk(m_head);
    m_head = next;
  }
}

CCacheList::TChunk* CCacheList::NewChunk() {
  if (m_spare != nullptr) {
    TChunk* chunk = m_spare;
    m_spare = nullptr;
    chunk->held = 0;
    chunk->start = chunk->buffer;
    chunk->next = nullptr;
    return chunk;
  }
  TChunk* chunk = new TChunk;
  chunk->capacity = m_chunkSize;
  // The buffer has at least one byte, so a chunk size of zero still gets one.
  chunk->buffer = new char[m_chunkSize > 0 ? m_chunkSize : 1];
  chunk->held = 0;
  chunk->start = chunk->buffer;
  chunk->next = nullptr;
  return chunk;
}

void CCacheList::RetireChunk(TChunk* chunk) {
  if (m_spare == nullptr) {
    m_spare = chunk;
  } else {
    DeleteChunk(chunk);
  }
}

void CCacheList::DeleteChunk(TChunk* chunk) {
  delete[] chunk->buffer;
  delete chunk;
}

char* CCacheList::Place(TChunk* chunk, char* at, const void* data, int length) {
  if (length > 0) {
    memcpy(at, data, static_cast<size_t>(length));
  }
  chunk->held = static_cast<int>(at - chunk->start) + length;
  return at;
}

char* CCacheList::PushBack(const void* data, int length) {
  // A record must lie whole in one chunk; a longer one would run past it.
  if (length < 0 || length > m_chunkSize) {
    return nullptr;
  }
  TChunk* tail = m_tail;
  // This is the offset just past the held bytes: with start 30 bytes in and 50 bytes held, used is
  // 80, so a 30-byte record does not fit a 100-byte chunk.
  long used = (tail->start - tail->buffer) + tail->held;
  if (used + length <= tail->capacity) {
    return Place(tail, tail->start + tail->held, data, length);
  }
  // A tail whose bytes were all consumed starts again at its buffer instead of taking a new chunk.
  if (tail->held == 0) {
    tail->start = tail->buffer;
    return Place(tail, tail->buffer, data, length);
  }
  TChunk* chunk = NewChunk();
  tail->next = chunk;
  m_tail = chunk;
  return Place(chunk, chunk->buffer, data, length);
}

char* CCacheList::GetData(int& length) {
  if (m_head->held == 0) {
    return nullptr;
  }
  if (length > m_head->held) {
    length = m_head->held;
  }
  return m_head->start;
}

int CCacheList::PopFront(int length) {
  int n = length < m_head->held ? length : m_head->held;
  if (n < 0) {
    n = 0;
  }
  m_head->start += n;
  m_head->held -= n;
  // A head chunk is unlinked only when another chunk follows, so the last chunk stays. An empty
  // head is therefore never followed by a chunk with bytes, and IsEmpty relies on this.
  if (m_head->held == 0 && m_head->next != nullptr) {
    TChunk* emptied = m_head;
    m_head = emptied->next;
    RetireChunk(emptied);
  }
  return n;
}

bool CCacheList::IsEmpty() {
  int length = 1;
  return GetData(length) == nullptr;
}

void CCacheList::ForEachChunk(const std::function<void(const char*, int)>& visit) const {
  for (const TChunk* chunk = m_head; chunk != nullptr; chunk = chunk->next) {
    visit(chunk->buffer, chunk->capacity);
  }
  if (m_spare != nullptr) {
    visit(m_spare->buffer, m_spare->capacity);
  }
}

void CCacheList::Clear() {
  // Each pass consumes the whole head chunk, which moves on to the next one until the last chunk
  // is empty.
  while (m_head->held > 0) {
    PopFront(m_head->held);
  }
}
