/*
 * Checks that the CSpinLock and CMutex wrappers abort when any pthread call fails. Each case swaps
 * one entry of g_lockCalls for a stub returning an error code, then runs in a child process. For
 * lock and unlock failures the child's stderr must hold a perror line. Its stdout must always hold
 * the DesignError line, naming the exact line of Mutex.cpp that reported the failure. Two further
 * tests check that CMutex is recursive and that CSpinLock excludes other threads.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include "event/LockCalls.h"
#include "event/Mutex.h"
#include "support/ChildProcess.h"
#include "support/SourceLine.h"

namespace {

// Each stub returns its error code without touching the lock; for lock and unlock that code is the
// one perror must show.
int FailSpin(pthread_spinlock_t*) { return EDEADLK; }
int FailSpinInit(pthread_spinlock_t*, int) { return EAGAIN; }
int FailMutex(pthread_mutex_t*) { return EINVAL; }
int FailAttr(pthread_mutexattr_t*) { return ENOMEM; }
int FailSettype(pthread_mutexattr_t*, int) { return EINVAL; }
int FailMutexInit(pthread_mutex_t*, const pthread_mutexattr_t*) { return EAGAIN; }

struct FailureCase {
  const char* call;  // the failing call, as printed
  bool perrorFirst;  // a perror line precedes the stop
  int error;         // the errno perror shows
  void (*inject)();  // makes the call fail
  void (*act)();     // reaches the call
};

// Initialisation failures are reached just by constructing and expect no perror line. The unlock
// cases lock first so their failing unlock is reached.
const FailureCase kCases[] = {
    {"pthread_spin_init", false, 0, [] { g_lockCalls.spinInit = FailSpinInit; },
     [] { CSpinLock lock; }},
    {"pthread_spin_lock", true, EDEADLK, [] { g_lockCalls.spinLock = FailSpin; },
     [] {
       CSpinLock lock;
       lock.Lock();
     }},
    {"pthread_spin_unlock", true, EDEADLK, [] { g_lockCalls.spinUnlock = FailSpin; },
     [] {
       CSpinLock lock;
       lock.Lock();
       lock.UnLock();
     }},
    {"pthread_mutexattr_init", false, 0, [] { g_lockCalls.mutexattrInit = FailAttr; },
     [] { CMutex m; }},
    {"pthread_mutexattr_settype", false, 0, [] { g_lockCalls.mutexattrSettype = FailSettype; },
     [] { CMutex m; }},
    {"pthread_mutex_init", false, 0, [] { g_lockCalls.mutexInit = FailMutexInit; },
     [] { CMutex m; }},
    {"pthread_mutexattr_destroy", false, 0, [] { g_lockCalls.mutexattrDestroy = FailAttr; },
     [] { CMutex m; }},
    {"pthread_mutex_lock", true, EINVAL, [] { g_lockCalls.mutexLock = FailMutex; },
     [] {
       CMutex m;
       m.Lock();
     }},
    {"pthread_mutex_unlock", true, EINVAL, [] { g_lockCalls.mutexUnlock = FailMutex; },
     [] {
       CMutex m;
       m.Lock();
       m.UnLock();
     }},
};

TEST(MutexTest, FailedCallPrintsPerrorThenDesignErrorAndAborts) {
  for (const FailureCase& c : kCases) {
    // The expected line is found by searching the source for the macro call, so the call name
    // there must match the string in kCases exactly.
    int line =
        SourceLineOf("src/event/Mutex.cpp", std::string("QDXC_DESIGN_ERROR(\"") + c.call + "\")");
    // The child takes the abort and the swapped g_lockCalls entry, so neither reaches the test
    // process or the later cases.
    ChildResult r = RunInChild([&] {
      c.inject();
      c.act();
    });
    EXPECT_TRUE(r.signaled) << c.call;
    EXPECT_EQ(r.signal, SIGABRT) << c.call;
    std::string expectedErr =
        c.perrorFirst ? std::string(c.call) + ": " + strerror(c.error) + "\n" : "";
    EXPECT_EQ(r.err, expectedErr) << c.call;
    EXPECT_EQ(r.out, std::string("DesignError:") + c.call + " in line " + std::to_string(line) +
                         " of file src/event/Mutex.cpp\n")
        << c.call;
  }
}

TEST(MutexTest, MutexIsRecursive) {
  CMutex mutex;
  mutex.Lock();
  mutex.Lock();
  mutex.UnLock();
  mutex.UnLock();
  // Another thread can take it once the owner let go twice.
  bool taken = false;
  // This lock succeeds only if the two UnLock calls fully released the mutex; otherwise the join
  // below never returns.
  std::thread other([&] {
    mutex.Lock();
    taken = true;
    mutex.UnLock();
  });
  other.join();
  EXPECT_TRUE(taken);
}

TEST(MutexTest, SpinLockExcludesOtherThreads) {
  CSpinLock lock;
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 100000; ++i) {
      CLockGuard<CSpinLock> guard(lock);
      ++counter;
    }
  };
  // Three threads each add 100000 under the guard, which releases at the end of every iteration;
  // any lost update leaves the total below 300000.
  std::thread a(work), b(work), c(work);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(counter, 300000);
}

}  // namespace
