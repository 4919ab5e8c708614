// A request flow of one session (the dialog flow and the query flow): whole
// message packages appended by application threads and read once, in order,
// by the session's publish end point on the API reactor thread. At most
// 10000 packages wait unread; each is dropped as soon as it has been read,
// and its bytes are zeroed then (and at destruction, those never read), so
// that no password a request carried stays in the flow's memory. Every
// append wakes the notify thread (the API reactor thread).
#ifndef QDXC_USERAPI_VORELQDXCUSERDIALOGFLOW_H
#define QDXC_USERAPI_VORELQDXCUSERDIALOGFLOW_H

#include <atomic>

#include "datastruct/CachedFlow.h"
#include "event/Mutex.h"

class CVorelQdxcUserDialogFlow : public CCachedFlow {
 public:
  static constexpr int kMaxUnread = 10000;
  static constexpr int kChunkSize = 10000;

  CVorelQdxcUserDialogFlow();
  ~CVorelQdxcUserDialogFlow() override;

  // Records ever appended; read without the lock.
  int GetCount() override;
  // Copies the record and drops the oldest held one: the length copied.
  int Get(int index, void* buffer, int size) override;
  // 1 on success, else 0.
  bool Truncate(int count) override;
  // The new record's index; -1 when 10000 records wait unread.
  int Append(const void* data, int length) override;

  // True while 10000 records wait unread: the next Append is refused.
  bool IsFull();

 private:
  CSpinLock m_lock;
  std::atomic<int> m_count;
  int m_read;  // records read and dropped
};

#endif
