/*
 * Wraps pthread spin locks and recursive mutexes. Init, lock and unlock go through the replaceable
 * g_lockCalls table, so a test can make one of them fail. Any failure of these calls ends in
 * QDXC_DESIGN_ERROR, and lock and unlock failures first print the call's error with perror.
 * CLockGuard in the header pairs Lock with UnLock.
 */
#include "event/Mutex.h"

#include <cerrno>
#include <cstdio>

#include "event/LockCalls.h"
#include "utility/Stop.h"

// The initializers follow the field order of TLockCalls.
TLockCalls g_lockCalls = {
    pthread_spin_init,         pthread_spin_lock,         pthread_spin_unlock,
    pthread_mutexattr_init,    pthread_mutexattr_settype, pthread_mutex_init,
    pthread_mutexattr_destroy, pthread_mutex_lock,        pthread_mutex_unlock,
};

namespace {

// pthread calls return the error number instead of setting errno; perror
// must show the call's own error.
void ReportFailure(const char* call, int result) {
  errno = result;
  perror(call);
}

}  // namespace

CSpinLock::CSpinLock() {
  if (g_lockCalls.spinInit(&m_lock, PTHREAD_PROCESS_PRIVATE) != 0) {
    QDXC_DESIGN_ERROR("pthread_spin_init");
  }
}

// Destroy and trylock call pthread directly and are not reached through the table.
CSpinLock::~CSpinLock() { pthread_spin_destroy(&m_lock); }

void CSpinLock::Lock() {
  int result = g_lockCalls.spinLock(&m_lock);
  if (result != 0) {
    ReportFailure("pthread_spin_lock", result);
    QDXC_DESIGN_ERROR("pthread_spin_lock");
  }
}

void CSpinLock::UnLock() {
  int result = g_lockCalls.spinUnlock(&m_lock);
  if (result != 0) {
    ReportFailure("pthread_spin_unlock", result);
    QDXC_DESIGN_ERROR("pthread_spin_unlock");
  }
}

bool CSpinLock::TryLock() {
  int result = pthread_spin_trylock(&m_lock);
  // EBUSY only means another thread holds the lock, so it gives false instead of a stop.
  if (result != 0 && result != EBUSY) {
    ReportFailure("pthread_spin_trylock", result);
    QDXC_DESIGN_ERROR("pthread_spin_trylock");
  }
  return result == 0;
}

CMutex::CMutex() {
  if (g_lockCalls.mutexattrInit(&m_attr) != 0) {
    QDXC_DESIGN_ERROR("pthread_mutexattr_init");
  }
  // The recursive type is needed: the dispatcher's SendEvent holds its mutex while it calls a
  // handler, and a stop handled there takes the same mutex again in EndLoop.
  if (g_lockCalls.mutexattrSettype(&m_attr, PTHREAD_MUTEX_RECURSIVE) != 0) {
    QDXC_DESIGN_ERROR("pthread_mutexattr_settype");
  }
  if (g_lockCalls.mutexInit(&m_mutex, &m_attr) != 0) {
    QDXC_DESIGN_ERROR("pthread_mutex_init");
  }
  // The attribute is needed only to initialize the mutex, so it is destroyed at once.
  if (g_lockCalls.mutexattrDestroy(&m_attr) != 0) {
    QDXC_DESIGN_ERROR("pthread_mutexattr_destroy");
  }
}

CMutex::~CMutex() { pthread_mutex_destroy(&m_mutex); }

void CMutex::Lock() {
  int result = g_lockCalls.mutexLock(&m_mutex);
  if (result != 0) {
    ReportFailure("pthread_mutex_lock", result);
    QDXC_DESIGN_ERROR("pthread_mutex_lock");
  }
}

void CMutex::UnLock() {
  int result = g_lockCalls.mutexUnlock(&m_mutex);
  if (result != 0) {
    ReportFailure("pthread_mutex_unlock", result);
    QDXC_DESIGN_ERROR("pthread_mutex_unlock");
  }
}
