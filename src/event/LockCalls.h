// The POSIX lock calls used by the lock wrappers, reached through function
// pointers so that tests can make a call fail.
#ifndef QDXC_EVENT_LOCKCALLS_H
#define QDXC_EVENT_LOCKCALLS_H

#include <pthread.h>

struct TLockCalls {
  int (*spinInit)(pthread_spinlock_t*, int);
  int (*spinLock)(pthread_spinlock_t*);
  int (*spinUnlock)(pthread_spinlock_t*);
  int (*mutexattrInit)(pthread_mutexattr_t*);
  int (*mutexattrSettype)(pthread_mutexattr_t*, int);
  int (*mutexInit)(pthread_mutex_t*, const pthread_mutexattr_t*);
  int (*mutexattrDestroy)(pthread_mutexattr_t*);
  int (*mutexLock)(pthread_mutex_t*);
  int (*mutexUnlock)(pthread_mutex_t*);
};

// The calls in force; the real pthread functions unless a test replaced one.
extern TLockCalls g_lockCalls;

#endif
