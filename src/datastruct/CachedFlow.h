// The thread-safe flow held in memory: records appended by any threads and
// read by another, every operation under one spin lock. It can sit over an
// under flow, which it owns: it loads the under flow's records when attached,
// can write each new record through to it, and serves the records it no
// longer caches from it. It can bound the records it caches, dropping the
// oldest, and wakes a chosen thread after every append: a reactor thread
// through its wake-up descriptor (nothing to do while it is busy), any other
// thread with SIGUSR1.
#ifndef QDXC_DATASTRUCT_CACHEDFLOW_H
#define QDXC_DATASTRUCT_CACHEDFLOW_H

#include <pthread.h>

#include <functional>

#include "datastruct/CacheList.h"
#include "datastruct/Flow.h"
#include "event/Mutex.h"
#include "event/Thread.h"

class CEventDispatcher;

class CCachedFlow : public CFlow {
 public:
  // maxCached 0 or less: no bound. chunkSize: the chunk size of the record
  // store, which is also the longest record it takes.
  CCachedFlow(bool writeThrough, int maxCached, int chunkSize);
  ~CCachedFlow() override;
  CCachedFlow(const CCachedFlow&) = delete;
  CCachedFlow& operator=(const CCachedFlow&) = delete;

  int GetCount() override;
  unsigned short GetCommPhaseNo() override;
  // Records no longer cached come from the under flow. A buffer shorter
  // than a cached record is a runtime-error stop.
  int Get(int index, void* buffer, int size) override;
  // A different phase empties the cache; the phase always goes on to the
  // under flow.
  void SetCommPhaseNo(unsigned short phase) override;
  // Truncates the under flow and reloads from it; without one nothing
  // changes and the result is true.
  bool Truncate(int count) override;
  // The new record's index, or -1 when refused: a record longer than a
  // chunk, or a full cache whose oldest record the under flow does not hold
  // yet. Signals the notify thread after unlocking.
  int Append(const void* data, int length) override;
  int* GetCountPtr() override;

  // Takes ownership of flow (a different former under flow is destroyed),
  // takes its phase and reloads its records; returns 0.
  virtual int AttachUnderFlow(CFlow* flow);
  virtual int AttachUnderFlowNoLock(CFlow* flow);
  // For callers that need no lock (the flow is not shared yet); signals at
  // once.
  virtual int AppendNoLock(const void* data, int length);

  // Drops the oldest cached record; false when none is cached.
  bool PopFront();
  bool PopFrontNoLock();
  // PopFront that first zeroes the record's bytes, for records that may
  // carry secrets.
  bool PopFrontWiped();
  // The under flow's count, -1 without one.
  int GetUnderCount();
  int GetUnderCountNoLock();
  // Writes cached record index to the under flow when that holds exactly
  // index records; 0 when written, -1 otherwise.
  int SyncUnderFlow(int index);
  int SyncUnderFlowNoLock(int index);
  // Count to 0, index pages freed, record store emptied; phase and under
  // flow untouched. Takes no lock.
  void Clear();

  // Calls visit, under the lock, with the whole memory of the record store
  // (CCacheList::ForEachChunk).
  void ForEachStoreChunk(const std::function<void(const char* data, int size)>& visit);

  // The thread to wake after appends; not owned, must outlive the appends.
  void SetNotifyThread(CThread* thread);
  // 0 when no thread is set or it has not started yet.
  pthread_t GetNotifyThreadID() const;

 private:
  struct TIndexEntry {
    char* data;  // null once dropped from the cache
    int length;
  };
  enum : int { kPageBits = 16, kPageSize = 1 << kPageBits, kPageCount = 4096 };

  TIndexEntry& EntryOf(int index) { return m_pages[index >> kPageBits][index & (kPageSize - 1)]; }
  // Stores the record without signalling; -1 when refused.
  int StoreRecord(const void* data, int length);
  // Owns flow from now on and reloads from it; returns the records loaded.
  int ReplaceUnderFlow(CFlow* flow);
  // Reloads every record of the under flow; returns how many.
  int ReloadNoLock();
  void Notify();

  CThread* m_notifyThread;
  CEventDispatcher* m_notifyDispatcher;  // the same thread when it is a reactor
  CSpinLock m_lock;
  bool m_writeThrough;
  CFlow* m_underFlow;  // owned
  int m_firstCached;
  int m_maxCached;
  int m_chunkSize;
  CCacheList m_data;
  int m_count;
  TIndexEntry* m_pages[kPageCount];
  unsigned short m_phase;
  // An index page whose records were all dropped, kept for the next page.
  TIndexEntry* m_sparePage = nullptr;
};

#endif
