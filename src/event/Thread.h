// Base of every thread the library runs: Create starts a joinable thread
// that runs InitInstance, Run and ExitInstance.
#ifndef QDXC_EVENT_THREAD_H
#define QDXC_EVENT_THREAD_H

#include <pthread.h>

#include <atomic>

class CThread {
 public:
  CThread();
  virtual ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Starts the thread; false when thread creation failed.
  virtual bool Create();
  // First step on the new thread; Run follows only when it returns true.
  virtual bool InitInstance();
  // Last step on the new thread, also when InitInstance refused.
  virtual void ExitInstance();
  virtual void Run() = 0;

  bool Join();
  // True on the thread itself, from its first step on.
  bool IsCurrentThread() const;
  // The id the thread published as its first act; 0 before that.
  pthread_t GetRunningThreadId() const { return m_runningThreadId.load(std::memory_order_acquire); }

  static void SleepMs(int ms);
  static void OSSleep(int seconds);
  static void ExitThread();

 private:
  static void* _ThreadEntry(void* thread);

  std::atomic<pthread_t> m_runningThreadId;
  pthread_t m_handle;
};

#endif
