/*
 * Wraps the cached flow so every call is serialized by a spin lock, publishes the record count
 * through an atomic so GetCount needs no lock, and bounds the unread records: Get drops the oldest
 * held record after each successful read, and Append refuses once appended minus read reaches
 * kMaxUnread.
 */
#include "userapi/VorelQdxcUserDialogFlow.h"

CVorelQdxcUserDialogFlow::CVorelQdxcUserDialogFlow()
    : CCachedFlow(false, kMaxUnread, kChunkSize), m_count(0), m_read(0) {}

CVorelQdxcUserDialogFlow::~CVorelQdxcUserDialogFlow() {
  while (PopFrontWiped()) {
  }
}

int CVorelQdxcUserDialogFlow::GetCount() { return m_count.load(std::memory_order_acquire); }

int CVorelQdxcUserDialogFlow::Get(int index, void* buffer, int size) {
  CLockGuard<CSpinLock> guard(m_lock);
  const int length = CCachedFlow::Get(index, buffer, size);
  m_count.store(CCachedFlow::GetCount(), std::memory_order_release);
  // m_read grows only when a record really left the flow, so Append's unread count (appended minus
  // read) falls only after an actual drop.
  if (length >= 0 && PopFrontWiped()) {
    ++m_read;
  }
  return length;
}

bool CVorelQdxcUserDialogFlow::Truncate(int count) {
  CLockGuard<CSpinLock> guard(m_lock);
  const bool done = CCachedFlow::Truncate(count);
  m_count.store(CCachedFlow::GetCount(), std::memory_order_release);
  return done;
}

int CVorelQdxcUserDialogFlow::Append(const void* data, int length) {
  CLockGuard<CSpinLock> guard(m_lock);
  if (CCachedFlow::GetCount() - m_read >= kMaxUnread) {
    return -1;
  }
  const int index = CCachedFlow::Append(data, length);
  m_count.store(CCachedFlow::GetCount(), std::memory_order_release);
  return index;
}

bool CVorelQdxcUserDialogFlow::IsFull() {
  CLockGuard<CSpinLock> guard(m_lock);
  return CCachedFlow::GetCount() - m_read >= kMaxUnread;
}
