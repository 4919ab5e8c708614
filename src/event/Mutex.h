// Lock wrappers: a process-private spin lock and a recursive mutex. A failed
// lock call prints its perror line and then makes a design-error stop.
#ifndef QDXC_EVENT_MUTEX_H
#define QDXC_EVENT_MUTEX_H

#include <pthread.h>

// Busy-waiting, not recursive: for short sections without blocking calls.
class CSpinLock {
 public:
  CSpinLock();
  ~CSpinLock();
  CSpinLock(const CSpinLock&) = delete;
  CSpinLock& operator=(const CSpinLock&) = delete;

  void Lock();
  void UnLock();
  // Takes the lock when it is free: true; false when some thread holds it.
  bool TryLock();

 private:
  pthread_spinlock_t m_lock;
};

// Recursive: the holder may take it again.
class CMutex {
 public:
  CMutex();
  ~CMutex();
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;

  void Lock();
  void UnLock();

 private:
  pthread_mutex_t m_mutex;
  pthread_mutexattr_t m_attr;
};

// Holds a lock for the life of a scope.
template <class Lock>
class CLockGuard {
 public:
  explicit CLockGuard(Lock& lock) : m_lock(lock) { m_lock.Lock(); }
  ~CLockGuard() { m_lock.UnLock(); }
  CLockGuard(const CLockGuard&) = delete;
  CLockGuard& operator=(const CLockGuard&) = delete;

 private:
  Lock& m_lock;
};

#endif
