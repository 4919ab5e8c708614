/*
 * Runs a CThread subclass on a joinable POSIX thread: Create hands the object to _ThreadEntry,
 * which publishes the thread id, then calls InitInstance, Run and ExitInstance; Join waits for it
 * to end.
 */
#include "event/Thread.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "utility/Error.h"

CThread::CThread() : m_runningThreadId(0), m_handle(0) {}

CThread::~CThread() = default;

bool CThread::Create() { return pthread_create(&m_handle, nullptr, _ThreadEntry, this) == 0; }

bool CThread::InitInstance() { return true; }

void CThread::ExitInstance() {}

bool CThread::Join() { return pthread_join(m_handle, nullptr) == 0; }

// The 0 test keeps a thread that has not yet published its id from matching any caller.
bool CThread::IsCurrentThread() const {
  pthread_t running = m_runningThreadId.load(std::memory_order_acquire);
  return running != 0 && pthread_equal(running, pthread_self()) != 0;
}

// Converts milliseconds to microseconds in unsigned arithmetic: 250 gives usleep(250000).
void CThread::SleepMs(int ms) {
  usleep(static_cast<useconds_t>(static_cast<unsigned int>(ms) * 1000u));
}

void CThread::OSSleep(int seconds) { sleep(static_cast<unsigned int>(seconds)); }

void CThread::ExitThread() {}

void* CThread::_ThreadEntry(void* thread) {
  CThread* self = static_cast<CThread*>(thread);
  // Published before anything else so IsCurrentThread holds from the start.
  self->m_runningThreadId.store(pthread_self(), std::memory_order_release);
  // An error thrown as a pointer ends the whole process with status 1, so ExitInstance runs only
  // after a normal return.
  try {
    if (self->InitInstance()) {
      self->Run();
    }
  } catch (CDesignError* error) {
    printf("design error:\n%s\nin file %s, line %d\n", error->GetMsg(), error->GetFile(),
           error->GetLineNo());
    exit(1);  // a design error is never reported to the parent as success
  } catch (CRuntimeError* error) {
    printf("runtime error:\n%s\nin file %s, line %d\n", error->GetMsg(), error->GetFile(),
           error->GetLineNo());
    exit(1);
  }
  self->ExitInstance();
  return nullptr;
}
