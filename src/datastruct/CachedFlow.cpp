/*
 * Keeps records in a CCacheList and finds them through pages of 65536 index entries, so record i
 * is entry i & 65535 of page i >> 16. Records from m_firstCached up to m_count are cached, and
 * older ones are served by the under flow. Public methods take m_lock, and the NoLock variants
 * expect the caller to hold it or the flow not to be shared yet. Append, Truncate and
 * AttachUnderFlow signal only after their guard is released.
 */
#include "datastruct/CachedFlow.h"

#include <string.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "event/EventDispatcher.h"
#include "utility/Stop.h"

// Every page pointer starts null; a page is made on first use.
CCachedFlow::CCachedFlow(bool writeThrough, int maxCached, int chunkSize)
    : m_notifyThread(nullptr),
      m_notifyDispatcher(nullptr),
      m_writeThrough(writeThrough),
      m_underFlow(nullptr),
      m_firstCached(0),
      m_maxCached(maxCached),
      m_chunkSize(chunkSize),
      m_data(chunkSize),
      m_count(0),
      m_pages(),
      m_phase(0) {}

CCachedFlow::~CCachedFlow() {
  // The under flow is destroyed first, then Clear frees the pages. The spare page, which Clear
  // keeps, is freed last.
  delete m_underFlow;
  Clear();
  delete[] m_sparePage;
}

int CCachedFlow::GetCount() {
  CLockGuard<CSpinLock> guard(m_lock);
  return m_count;
}

unsigned short CCachedFlow::GetCommPhaseNo() {
  CLockGuard<CSpinLock> guard(m_lock);
  return m_phase;
}

int CCachedFlow::Get(int index, void* buffer, int size) {
  CLockGuard<CSpinLock> guard(m_lock);
  if (index < 0 || index >= m_count) {
    return -1;
  }
  // Dropped records keep their indices and are read from the under flow, or fail with -1 when
  // there is none.
  if (index < m_firstCached) {
    return m_underFlow != nullptr ? m_underFlow->Get(index, buffer, size) : -1;
  }
  const TIndexEntry& entry = EntryOf(index);
  if (entry.length > size) {
    QDXC_RUNTIME_ERROR("Insufficient buffer length while reading CFlow");
  }
  if (entry.length > 0) {
    memcpy(buffer, entry.data, static_cast<size_t>(entry.length));
  }
  return entry.length;
}

void CCachedFlow::SetCommPhaseNo(unsigned short phase) {
  CLockGuard<CSpinLock> guard(m_lock);
  if (phase != m_phase) {
    // Records of the old phase are dropped from the cache; the under flow is told the phase in
    // both cases.
    Clear();
    m_phase = phase;
  }
  if (m_underFlow != nullptr) {
    m_underFlow->SetCommPhaseNo(phase);
  }
}

bool CCachedFlow::Truncate(int count) {
  int reloaded = 0;
  {
    CLockGuard<CSpinLock> guard(m_lock);
    if (m_underFlow == nullptr) {
      return true;
    }
    if (!m_underFlow->Truncate(count)) {
      return false;
    }
    reloaded = ReloadNoLock();
  }
  // The signal is sent after the guard's scope has ended, so the lock is not held while waking the
  // thread.
  if (reloaded > 0) {
    Notify();
  }
  return true;
}

int CCachedFlow::Append(const void* data, int length) {
  int index;
  {
    CLockGuard<CSpinLock> guard(m_lock);
    index = StoreRecord(data, length);
  }
  if (index >= 0) {
    Notify();
  }
  return index;
}

int CCachedFlow::AppendNoLock(const void* data, int length) {
  int index = StoreRecord(data, length);
  if (index >= 0) {
    Notify();
  }
  return index;
}

int* CCachedFlow::GetCountPtr() {
  CLockGuard<CSpinLock> guard(m_lock);
  return m_underFlow != nullptr ? m_underFlow->GetCountPtr() : nullptr;
}

int CCachedFlow::AttachUnderFlow(CFlow* flow) {
  int reloaded;
  {
    CLockGuard<CSpinLock> guard(m_lock);
    reloaded = ReplaceUnderFlow(flow);
  }
  if (reloaded > 0) {
    Notify();
  }
  return 0;
}

int CCachedFlow::AttachUnderFlowNoLock(CFlow* flow) {
  if (ReplaceUnderFlow(flow) > 0) {
    Notify();
  }
  return 0;
}

int CCachedFlow::ReplaceUnderFlow(CFlow* flow) {
  if (flow != m_underFlow) {
    delete m_underFlow;
    m_underFlow = flow;
  }
  // A null flow empties the cache, and attaching the same flow again only reloads it.
  if (m_underFlow == nullptr) {
    Clear();
    return 0;
  }
  return ReloadNoLock();
}

// Takes the under flow's phase and caches its records anew; with a bound
// only the last ones stay cached. Nothing is written back: the under flow
// already holds every reloaded index.
int CCachedFlow::ReloadNoLock() {
  m_phase = m_underFlow->GetCommPhaseNo();
  Clear();
  // One chunk is the longest record StoreRecord takes, so a larger buffer would not help.
  std::vector<char> buffer(static_cast<size_t>(m_chunkSize > 0 ? m_chunkSize : 0));
  int count = m_underFlow->GetCount();
  int reloaded = 0;
  for (int i = 0; i < count; ++i) {
    int length = m_underFlow->Get(i, buffer.data(), static_cast<int>(buffer.size()));
    // Loading stops at the first record that fails, so the cache holds a prefix of the under flow.
    // With write-through, StoreRecord's sync is refused here because the under flow already counts
    // more records than the index.
    if (length < 0 || StoreRecord(buffer.data(), length) < 0) {
      break;
    }
    ++reloaded;
  }
  return reloaded;
}

int CCachedFlow::StoreRecord(const void* data, int length) {
  // The index holds at most 4096 pages of 65536 entries, which is 268435456 records.
  if (length < 0 || length > m_chunkSize || m_count >= kPageCount * kPageSize) {
    return -1;
  }
  // With maxCached 3, count 5 and firstCached 2, three records are cached, so index 2 is dropped
  // first. The exception is when the under flow holds 2 or fewer records and could not serve index
  // 2 afterwards.
  if (m_maxCached > 0 && m_count - m_firstCached >= m_maxCached) {
    if (m_underFlow != nullptr && m_underFlow->GetCount() <= m_firstCached) {
      return -1;  // the oldest record would be lost
    }
    PopFrontNoLock();
  }
  char* copy = m_data.PushBack(data, length);
  if (copy == nullptr) {
    return -1;
  }
  int index = m_count;
  // Record 70000 lands in page 1, entry 4464.
  TIndexEntry*& page = m_pages[index >> kPageBits];
  if (page == nullptr) {
    page = m_sparePage != nullptr ? m_sparePage : new TIndexEntry[kPageSize];
    m_sparePage = nullptr;
  }
  EntryOf(index) = TIndexEntry{copy, length};
  m_count = index + 1;
  // The sync result is ignored, so the record stays cached even when the under flow does not take
  // it.
  if (m_writeThrough) {
    SyncUnderFlowNoLock(index);
  }
  return index;
}

bool CCachedFlow::PopFront() {
  CLockGuard<CSpinLock> guard(m_lock);
  return PopFrontNoLock();
}

bool CCachedFlow::PopFrontNoLock() {
  if (m_firstCached >= m_count) {
    return false;
  }
  TIndexEntry& entry = EntryOf(m_firstCached);
  // Records are consumed in the order they were pushed, so the oldest cached record begins at the
  // head chunk's start and consuming its length removes exactly that record.
  m_data.PopFront(entry.length);
  entry.data = nullptr;
  ++m_firstCached;
  if ((m_firstCached & (kPageSize - 1)) == 0) {
    // Every record of the page below was dropped: nothing reads its
    // entries again (older records come from the under flow).
    TIndexEntry*& page = m_pages[(m_firstCached >> kPageBits) - 1];
    // For example, when firstCached reaches 65536, page 0 goes to the spare or is freed.
    if (m_sparePage == nullptr) {
      m_sparePage = page;
    } else {
      delete[] page;
    }
    page = nullptr;
  }
  return true;
}

bool CCachedFlow::PopFrontWiped() {
  CLockGuard<CSpinLock> guard(m_lock);
  if (m_firstCached >= m_count) {
    return false;
  }
  const TIndexEntry& entry = EntryOf(m_firstCached);
  // The bytes are zeroed while the entry still points at them, before PopFrontNoLock consumes
  // them; explicit_bzero is not removed as a dead store.
  if (entry.length > 0) {
    explicit_bzero(entry.data, static_cast<size_t>(entry.length));
  }
  return PopFrontNoLock();
}

void CCachedFlow::ForEachStoreChunk(const std::function<void(const char*, int)>& visit) {
  CLockGuard<CSpinLock> guard(m_lock);
  m_data.ForEachChunk(visit);
}

int CCachedFlow::GetUnderCount() {
  CLockGuard<CSpinLock> guard(m_lock);
  return GetUnderCountNoLock();
}

int CCachedFlow::GetUnderCountNoLock() {
  return m_underFlow != nullptr ? m_underFlow->GetCount() : -1;
}

int CCachedFlow::SyncUnderFlow(int index) {
  CLockGuard<CSpinLock> guard(m_lock);
  return SyncUnderFlowNoLock(index);
}

int CCachedFlow::SyncUnderFlowNoLock(int index) {
  if (m_underFlow == nullptr || index < m_firstCached || index >= m_count ||
      m_underFlow->GetCount() != index) {
    return -1;
  }
  const TIndexEntry& entry = EntryOf(index);
  return m_underFlow->Append(entry.data, entry.length) >= 0 ? 0 : -1;
}

void CCachedFlow::Clear() {
  // The spare page is not freed here; only the destructor frees it.
  for (TIndexEntry*& page : m_pages) {
    delete[] page;
    page = nullptr;
  }
  m_count = 0;
  m_firstCached = 0;
  m_data.Clear();
}

pthread_t CCachedFlow::GetNotifyThreadID() const {
  return m_notifyThread != nullptr ? m_notifyThread->GetRunningThreadId() : 0;
}

void CCachedFlow::SetNotifyThread(CThread* thread) {
  m_notifyThread = thread;
  // This is null when the thread is not a CEventDispatcher, which leaves Notify to send SIGUSR1.
  m_notifyDispatcher = dynamic_cast<CEventDispatcher*>(thread);
}

// Wakes the notify thread out of its wait; never called under the lock. A
// reactor is woken through its wake-up descriptor, which costs nothing
// while it is busy and is not lost when the append falls between its
// publish pass and its wait; SIGUSR1 remains for other threads (and for a
// reactor without the descriptor). A thread that has not started yet (id 0)
// is not signalled.
void CCachedFlow::Notify() {
  if (m_notifyDispatcher != nullptr && m_notifyDispatcher->WakeUp()) {
    return;
  }
  pthread_t thread = GetNotifyThreadID();
  if (thread != 0) {
    pthread_kill(thread, SIGUSR1);
  }
}
