/*
 * Wraps an unnamed POSIX semaphore that only this process's threads share; Lock and UnLock report
 * whether the library calls succeeded.
 */
#include "event/Semaphore.h"

CSemaphore::CSemaphore(int initialValue) {
  sem_init(&m_semaphore, 0, static_cast<unsigned int>(initialValue));
}

CSemaphore::~CSemaphore() { sem_destroy(&m_semaphore); }

bool CSemaphore::Lock() { return sem_wait(&m_semaphore) == 0; }

bool CSemaphore::UnLock(int* valueOut) {
  if (sem_post(&m_semaphore) != 0) {
    return false;
  }
  if (valueOut != nullptr) {
    sem_getvalue(&m_semaphore, valueOut);
  }
  return true;
}
