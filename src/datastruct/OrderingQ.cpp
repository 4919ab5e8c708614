/*
 * Keeps a ring of window slots, where slot m_head stands for the next expected number. Each slot
 * points at an item record holding a copy of the bytes in the chunked store. Item records are
 * handed out in arrival order from a second ring of 2 x window records. DeQueue marks the head
 * item released, then pops store space from the oldest items while they are released, so store
 * space comes back in arrival order.
 */
#include "datastruct/OrderingQ.h"

#include <cstddef>

COrderingQ::COrderingQ(int window, int chunkSize)
    : m_window(window < 1 ? 1 : window),
      m_head(0),
      m_itemCount(2 * m_window),
      m_oldest(0),
      m_free(0),
      m_store(chunkSize),
      m_next(1) {
  m_slots = new TItem*[static_cast<size_t>(m_window)];
  m_items = new TItem[static_cast<size_t>(m_itemCount)];
  Clear();
}

COrderingQ::~COrderingQ() {
  delete[] m_slots;
  delete[] m_items;
}

void COrderingQ::Clear(int first) {
  for (int i = 0; i < m_window; i++) {
    m_slots[i] = nullptr;
  }
  for (int i = 0; i < m_itemCount; i++) {
    m_items[i] = {nullptr, 0, false};
  }
  m_store.Clear();
  m_head = 0;
  m_oldest = 0;
  m_free = 0;
  m_next = first;
}

bool COrderingQ::EnQueue(int sequenceNo, const void* data, int length) {
  long long ahead = sequenceNo - m_next;
  if (ahead < 0 || ahead >= m_window) {
    return false;
  }
  // For example, with window 4, m_head 3 and next 10, number 12 is 2 ahead and lands in slot
  // (3+2)%4 = 1.
  int slot = static_cast<int>((m_head + ahead) % m_window);
  if (m_slots[slot] != nullptr) {
    return false;
  }
  char* copy = m_store.PushBack(data, length);
  if (copy == nullptr) {
    return false;
  }
  TItem* item = &m_items[m_free];
  *item = {copy, length, false};
  m_free = (m_free + 1) % m_itemCount;
  m_slots[slot] = item;
  return true;
}

char* COrderingQ::QueueFront(int& length) {
  TItem* item = m_slots[m_head];
  if (item == nullptr) {
    return nullptr;
  }
  length = item->length;
  return item->data;
}

void COrderingQ::DeQueue() {
  if (m_slots[m_head] != nullptr) {
    m_slots[m_head]->released = true;
    m_slots[m_head] = nullptr;
  }
  m_head = (m_head + 1) % m_window;
  ++m_next;
  while (m_oldest != m_free && m_items[m_oldest].released) {
    m_store.PopFront(m_items[m_oldest].length);
    m_items[m_oldest].released = false;
    m_oldest = (m_oldest + 1) % m_itemCount;
  }
}
