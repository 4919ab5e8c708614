// A counting semaphore, private to the process.
#ifndef QDXC_EVENT_SEMAPHORE_H
#define QDXC_EVENT_SEMAPHORE_H

#include <semaphore.h>

class CSemaphore {
 public:
  explicit CSemaphore(int initialValue = 0);
  ~CSemaphore();
  CSemaphore(const CSemaphore&) = delete;
  CSemaphore& operator=(const CSemaphore&) = delete;

  // Waits for a positive count and takes one; false when the wait failed
  // (for example interrupted by a signal).
  bool Lock();
  // Adds one; stores the count after the increment in valueOut when given.
  bool UnLock(int* valueOut = nullptr);

 private:
  sem_t m_semaphore;
};

#endif
