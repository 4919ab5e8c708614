/*
 * Tests CThread's lifecycle hooks and CSemaphore. CRecordingThread appends each hook it reaches to
 * a string and notes whether IsCurrentThread held inside InitInstance and Run; each test creates a
 * thread, joins it and then checks what was recorded. CThrowingThread throws heap-allocated error
 * objects from Run inside a child process started by RunInChild, and the test checks that child's
 * stdout, stderr and exit status. The semaphore tests check the count that UnLock reports and that
 * one UnLock wakes a thread blocked in Lock. Every wait on another thread is bounded by WaitUntil.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "event/Semaphore.h"
#include "event/Thread.h"
#include "support/BoundedWait.h"
#include "support/ChildProcess.h"
#include "utility/Error.h"

namespace {

// The constructor's flag is what InitInstance returns, so false shows whether Run is skipped while
// ExitInstance still runs.
class CRecordingThread : public CThread {
 public:
  explicit CRecordingThread(bool initResult) : m_initResult(initResult) {}
  bool InitInstance() override {
    m_steps += "init;";
    m_currentInInit = IsCurrentThread();
    return m_initResult;
  }
  void Run() override {
    m_steps += "run;";
    m_currentInRun = IsCurrentThread();
  }
  void ExitInstance() override { m_steps += "exit;"; }

  std::string m_steps;
  bool m_currentInInit = false;
  bool m_currentInRun = false;

 private:
  bool m_initResult;
};

// With init false the expected trace is "init;exit;": Run is skipped but ExitInstance is not.
// After Join the test thread must not count as the thread's own.
TEST(ThreadTest, StepsInOrder) {
  struct {
    bool init;
    const char* steps;
  } cases[] = {{true, "init;run;exit;"}, {false, "init;exit;"}};
  for (const auto& c : cases) {
    CRecordingThread thread(c.init);
    ASSERT_TRUE(thread.Create());
    ASSERT_TRUE(thread.Join());
    EXPECT_EQ(thread.m_steps, c.steps);
    EXPECT_FALSE(thread.IsCurrentThread());
  }
}

// Repeated 300 times because the check is a race: one run passes by luck if the creator happens to
// store the id first.
TEST(ThreadTest, IsCurrentThreadHoldsFromTheFirstStepOnEveryThread) {
  // Many fresh threads: the new thread must see itself before its creator
  // could have stored anything.
  for (int i = 0; i < 300; ++i) {
    CRecordingThread thread(true);
    ASSERT_TRUE(thread.Create());
    ASSERT_TRUE(thread.Join());
    ASSERT_TRUE(thread.m_currentInInit) << i;
    ASSERT_TRUE(thread.m_currentInRun) << i;
    // The id is still nonzero after Join.
    ASSERT_NE(thread.GetRunningThreadId(), pthread_t(0));
  }
}

// Kind 0 throws a CDesignError and any other kind throws a CRuntimeError, both by pointer.
class CThrowingThread : public CThread {
 public:
  explicit CThrowingThread(int kind) : m_kind(kind) {}
  void Run() override {
    if (m_kind == 0) {
      throw new CDesignError("bad state", "src/x/Y.cpp", 42);
    }
    throw new CRuntimeError("no disk", "src/z.cpp", 7);
  }

 private:
  int m_kind;
};

TEST(ThreadTest, CaughtErrorsPrintTheirTextAndExitNonZero) {
  struct {
    int kind;
    const char* out;
  } cases[] = {
      {0, "design error:\nbad state\nin file src/x/Y.cpp, line 42\n"},
      {1, "runtime error:\nno disk\nin file src/z.cpp, line 7\n"},
  };
  for (const auto& c : cases) {
    // Runs in a child process because the thread's catch prints the error and ends the whole
    // process, which would otherwise end the test program.
    ChildResult r = RunInChild([&] {
      CThrowingThread thread(c.kind);
      thread.Create();
      thread.Join();
      printf("joined\n");  // never reached: the thread ends the process
    });
    EXPECT_TRUE(r.exited);
    EXPECT_NE(r.exitStatus, 0);
    // Output is the error category line, the message, then "in file <path>, line <n>", all on
    // stdout.
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

TEST(ThreadTest, SleepMsSleepsAtLeastTheTime) {
  auto start = std::chrono::steady_clock::now();
  // SleepMs(0) must simply return; steady_clock gives only a lower bound, so a slow machine cannot
  // fail this.
  CThread::SleepMs(0);
  CThread::SleepMs(20);
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(20));
}

TEST(SemaphoreTest, CountsAndReportsValue) {
  CSemaphore semaphore(0);
  int value = -1;
  // UnLock reports the count after its post, 0 becoming 1; a null pointer skips the report. The
  // two posts then let both Locks return without blocking.
  EXPECT_TRUE(semaphore.UnLock(&value));
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(semaphore.UnLock(nullptr));
  EXPECT_TRUE(semaphore.Lock());
  EXPECT_TRUE(semaphore.Lock());
}

TEST(SemaphoreTest, WakesAWaitingThread) {
  CSemaphore semaphore(0);
  std::atomic<int> woken{0};
  class CWaiter : public CThread {
   public:
    CWaiter(CSemaphore& s, std::atomic<int>& w) : m_s(s), m_w(w) {}
    void Run() override {
      if (m_s.Lock()) {
        ++m_w;
      }
    }
    CSemaphore& m_s;
    std::atomic<int>& m_w;
  };
  CWaiter waiter(semaphore, woken);
  ASSERT_TRUE(waiter.Create());
  // The waiter may reach Lock before or after this post; one count wakes it either way.
  semaphore.UnLock();
  ASSERT_TRUE(WaitUntil([&woken] { return woken.load() == 1; })) << "the waiter was not woken";
  ASSERT_TRUE(waiter.Join());
  EXPECT_EQ(woken.load(), 1);
}

}  // namespace
