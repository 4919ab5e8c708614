#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestReactor.h"
#include "event/EventHandler.h"
#include "event/LockCalls.h"
#include "support/BoundedWait.h"
#include "support/ManualClock.h"
#include "support/ThreadState.h"

namespace {

// Records the events and timers it gets; what it does and returns on an
// event can be replaced.
class CProbe : public CEventHandler {
 public:
  explicit CProbe(CReactor* reactor, int result = 0) : CEventHandler(reactor), m_result(result) {}

  int HandleEvent(int eventId, unsigned int param, void* pointer) override {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_log += std::to_string(eventId) + " ";
      m_onLoopThread = m_reactor->IsCurrentThread();
      m_thread = pthread_self();
    }
    return m_onEvent ? m_onEvent(eventId, param, pointer) : m_result;
  }
  void OnTimer(int timerId) override { m_log += "t" + std::to_string(timerId) + " "; }

  std::string TakeLog() {
    std::lock_guard<std::mutex> guard(m_lock);
    std::string log;
    log.swap(m_log);
    return log;
  }

  std::function<int(int, unsigned int, void*)> m_onEvent;
  bool m_onLoopThread = false;
  pthread_t m_thread{};

 private:
  int m_result;
  std::mutex m_lock;
  std::string m_log;
};

std::string SortedWords(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words{std::istream_iterator<std::string>(in),
                                 std::istream_iterator<std::string>()};
  std::sort(words.begin(), words.end());
  std::string joined;
  for (const std::string& word : words) {
    joined += (joined.empty() ? "" : " ") + word;
  }
  return joined;
}

// Keeps the loop thread inside one event until released (at most 10 s).
class CLoopBlocker {
 public:
  explicit CLoopBlocker(CReactor* reactor) : m_handler(reactor) {
    m_handler.m_onEvent = [this](int, unsigned int, void*) {
      m_entered.store(true);
      WaitUntil([this] { return m_go.load(); });
      return 0;
    };
  }
  void Block() {
    ASSERT_TRUE(m_handler.PostEvent(100, 0, nullptr));
    ASSERT_TRUE(WaitUntil([this] { return m_entered.load(); })) << "the loop took no event";
  }
  void Release() { m_go.store(true); }

 private:
  CProbe m_handler;
  std::atomic<bool> m_entered{false};
  std::atomic<bool> m_go{false};
};

// A thread that sends one event and keeps the result; Start returns once it
// waits for the loop.
class CSender {
 public:
  void Start(CEventHandler* target, int eventId) {
    m_thread = std::thread([this, target, eventId] {
      m_tid.store(CurrentThreadKernelId());
      m_result = target->SendEvent(eventId, 0, nullptr);
      m_done.store(true);
    });
    ASSERT_TRUE(WaitUntil([this] { return m_tid.load() != 0; }));
    ASSERT_TRUE(WaitUntilThreadSleeps(m_tid.load(), 10000));
  }
  // The result; -1 with a failure when the send has not returned within
  // 10 s (the thread is then left behind, blocked).
  int Join() {
    if (!WaitUntil([this] { return m_done.load(); })) {
      ADD_FAILURE() << "the sender is still waiting for its event";
      m_thread.detach();
      return -1;
    }
    m_thread.join();
    return m_result;
  }
  // Interrupts the sender's wait with SIGUSR1 and lets it run a moment.
  void Interrupt() {
    pthread_kill(m_thread.native_handle(), SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  bool Done() const { return m_done.load(); }

 private:
  std::atomic<bool> m_done{false};
  std::thread m_thread;
  std::atomic<pid_t> m_tid{0};
  int m_result = -1;
};

TEST(EventDispatcherTest, SendEventRunsOnTheCallerWhileTheLoopIsNotRunning) {
  CTestReactor reactor;
  CProbe probe(&reactor, 42);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(probe.SendEvent(7, 0, nullptr), 42);
    EXPECT_TRUE(pthread_equal(probe.m_thread, pthread_self()));
    EXPECT_EQ(probe.TakeLog(), "7 ");
    // Second round: after the loop has run and ended.
    ASSERT_TRUE(reactor.Create());
    reactor.Stop(0);
    ASSERT_TRUE(reactor.Join());
  }
}

TEST(EventDispatcherTest, SendEventFromAHandlerRunsAtOnce) {
  // Running: the outer event is handled on the loop thread, the inner one
  // inline there. Not running: both inline on the caller, the inner one
  // taking the recursive mutex a second time.
  for (bool running : {true, false}) {
    SCOPED_TRACE(running ? "running" : "not running");
    CTestReactor reactor;
    CProbe inner(&reactor, 41);
    CProbe outer(&reactor);
    outer.m_onEvent = [&inner](int, unsigned int, void*) {
      return inner.SendEvent(2, 0, nullptr) + 1;
    };
    if (running) {
      ASSERT_TRUE(reactor.Create());
    }
    EXPECT_EQ(outer.SendEvent(1, 0, nullptr), 42);
    EXPECT_EQ(inner.m_onLoopThread, running);
    EXPECT_EQ(pthread_equal(inner.m_thread, pthread_self()) != 0, !running);
    if (running) {
      reactor.Stop(0);
      ASSERT_TRUE(reactor.Join());
    }
  }
}

TEST(EventDispatcherTest, SynchronousEventsAreHandledBeforePostedOnes) {
  CTestReactor reactor;
  CLoopBlocker blocker(&reactor);
  CProbe probe(&reactor, 5);
  ASSERT_TRUE(reactor.Create());
  blocker.Block();
  ASSERT_TRUE(probe.PostEvent(1, 0, nullptr));
  ASSERT_TRUE(probe.PostEvent(2, 0, nullptr));
  CSender first;
  CSender second;
  first.Start(&probe, 50);
  second.Start(&probe, 51);
  blocker.Release();
  EXPECT_EQ(first.Join(), 5);
  EXPECT_EQ(second.Join(), 5);
  reactor.Stop(0);
  ASSERT_TRUE(reactor.Join());
  EXPECT_EQ(probe.TakeLog(), "50 51 1 2 ");
}

TEST(EventDispatcherTest, SenderKeepsWaitingThroughSignals) {
  CScopedWakeSignal wakeSignal;
  ASSERT_TRUE(wakeSignal.Installed());
  CTestReactor reactor;
  CLoopBlocker blocker(&reactor);
  CProbe probe(&reactor, 8);
  ASSERT_TRUE(reactor.Create());
  blocker.Block();
  CSender sender;
  sender.Start(&probe, 3);
  for (int i = 0; i < 3; ++i) {
    sender.Interrupt();
  }
  EXPECT_FALSE(sender.Done());
  blocker.Release();
  EXPECT_EQ(sender.Join(), 8);
  reactor.Stop(0);
  ASSERT_TRUE(reactor.Join());
}

TEST(EventDispatcherTest, DestroyedHandlerGetsNoneOfItsQueuedEvents) {
  CTestReactor reactor;
  CLoopBlocker blocker(&reactor);
  std::atomic<int> calls{0};
  CProbe* doomed = new CProbe(&reactor, 9);
  doomed->m_onEvent = [&calls](int, unsigned int, void*) { return ++calls; };
  ASSERT_TRUE(reactor.Create());
  blocker.Block();
  ASSERT_TRUE(doomed->PostEvent(5, 0, nullptr));
  // Id 1 is also the dispatcher's stop: it must not turn into one.
  ASSERT_TRUE(doomed->PostEvent(CEventDispatcher::kStopEvent, 0, nullptr));
  CSender sender;
  sender.Start(doomed, 6);
  delete doomed;
  blocker.Release();
  EXPECT_EQ(sender.Join(), 0);
  // The loop still runs: a later event is handled on its thread.
  CProbe later(&reactor, 3);
  EXPECT_EQ(later.SendEvent(4, 0, nullptr), 3);
  EXPECT_TRUE(later.m_onLoopThread);
  EXPECT_EQ(reactor.m_ownEvents.load(), 0);
  reactor.Stop(0);
  ASSERT_TRUE(reactor.Join());
  EXPECT_EQ(calls.load(), 0);
}

// A call on a detached thread of its own, waited for at most 5 s: a call
// that stays blocked is left behind and the test fails.
class CBoundedCall {
 public:
  explicit CBoundedCall(const std::function<void()>& call) {
    std::shared_ptr<std::atomic<bool>> done = m_done;
    std::thread([call, done] {
      call();
      done->store(true);
    }).detach();
  }
  bool Returned() {
    std::shared_ptr<std::atomic<bool>> done = m_done;
    return WaitUntil([done] { return done->load(); }, 5000);
  }

 private:
  std::shared_ptr<std::atomic<bool>> m_done = std::make_shared<std::atomic<bool>>(false);
};

// A dispatcher whose thread gives up before its loop, once released.
class CGivingUpReactor : public CTestReactor {
 public:
  CGivingUpReactor() : CTestReactor(nullptr, /*holdStart=*/true) {}
  bool InitInstance() override {
    CTestReactor::InitInstance();
    return false;
  }
};

TEST(EventDispatcherTest, DispatcherWhoseThreadRefusedToStartAnswersSendsAndStopAtOnce) {
  // An event sent while the thread starts is queued for the loop; one sent
  // after the thread ended finds the loop not running.
  for (bool sentWhileStarting : {true, false}) {
    SCOPED_TRACE(sentWhileStarting ? "sent while starting" : "sent after the thread ended");
    // Left behind, never destroyed, when a call stays blocked on them.
    auto* reactor = new CGivingUpReactor;
    auto* probe = new CProbe(reactor, 42);
    auto* result = new std::atomic<int>(-1);
    auto send = [probe, result] { result->store(probe->SendEvent(7, 0, nullptr)); };
    ASSERT_TRUE(reactor->Create());
    std::unique_ptr<CBoundedCall> sender;
    if (sentWhileStarting) {
      sender.reset(new CBoundedCall(send));
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!reactor->HandleOtherTask() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
      }
      ASSERT_TRUE(reactor->HandleOtherTask()) << "the event was not queued";
    }
    reactor->ReleaseStart();
    ASSERT_TRUE(reactor->Join());
    if (!sentWhileStarting) {
      sender.reset(new CBoundedCall(send));
    }
    ASSERT_TRUE(sender->Returned()) << "the send waits for a loop that never ran";
    EXPECT_EQ(result->load(), 42);
    EXPECT_EQ(probe->TakeLog(), "7 ");
    ASSERT_TRUE(CBoundedCall([reactor] { reactor->Stop(0); }).Returned())
        << "Stop(0) waits for ever";
    EXPECT_FALSE(reactor->IsRunning());
    EXPECT_EQ(reactor->m_passes.load(), 0);
    delete result;
    delete probe;
    delete reactor;
  }
}

TEST(EventDispatcherTest, SentStopReturnsOnlyOnceTheLoopHasTakenIt) {
  CTestReactor reactor;
  ASSERT_TRUE(reactor.Create());
  reactor.Stop(0);
  EXPECT_EQ(reactor.m_ownEvents.load(), 1);
  EXPECT_FALSE(reactor.IsRunning());
  EXPECT_EQ(reactor.GetExitCode(), 0u);
  ASSERT_TRUE(reactor.Join());
}

TEST(EventDispatcherTest, StopRightAfterCreateEndsTheFirstPass) {
  for (unsigned int code : {255u, 0u}) {
    SCOPED_TRACE(code);
    CTestReactor reactor(nullptr, /*holdStart=*/true);
    ASSERT_TRUE(reactor.Create());
    std::thread stopper;
    if (code == 255) {
      reactor.Stop(code);
    } else {
      stopper = std::thread([&reactor, code] { reactor.Stop(code); });
      // The sent stop is queued before the loop's first pass begins.
      EXPECT_TRUE(WaitUntil([&reactor] { return reactor.HandleOtherTask(); }));
    }
    reactor.ReleaseStart();
    if (stopper.joinable()) {
      stopper.join();
    }
    ASSERT_TRUE(reactor.Join());
    EXPECT_EQ(reactor.m_passes.load(), 1);
    EXPECT_EQ(reactor.GetExitCode(), code);
  }
}

TEST(EventDispatcherTest, PostedStopFromAHandlerLetsEverythingQueuedRunFirst) {
  CTestReactor reactor;
  CProbe probe(&reactor);
  probe.m_onEvent = [&](int eventId, unsigned int, void*) {
    if (eventId == 3) {
      reactor.Stop(255);
    } else if (eventId == 4) {
      probe.PostEvent(6, 0, nullptr);
    }
    return 0;
  };
  for (int id = 1; id <= 5; ++id) {
    ASSERT_TRUE(probe.PostEvent(id, 0, nullptr));
  }
  ASSERT_TRUE(reactor.Create());
  ASSERT_TRUE(reactor.Join());
  EXPECT_EQ(probe.TakeLog(), "1 2 3 4 5 6 ");
  EXPECT_EQ(reactor.m_passes.load(), 1);
}

TEST(EventDispatcherTest, PostedStopOnAFullQueueStillEndsTheLoop) {
  CTestReactor reactor;
  std::atomic<int> handled{0};
  CProbe probe(&reactor);
  probe.m_onEvent = [&handled](int, unsigned int, void*) { return ++handled; };
  for (int i = 0; i < 2047; ++i) {
    ASSERT_TRUE(probe.PostEvent(3, 0, nullptr)) << i;
  }
  EXPECT_FALSE(probe.PostEvent(3, 0, nullptr));
  reactor.Stop(255);
  ASSERT_TRUE(reactor.Create());
  ASSERT_TRUE(reactor.Join());
  EXPECT_EQ(handled.load(), 2047);
  EXPECT_EQ(reactor.m_passes.load(), 1);
  EXPECT_EQ(reactor.m_ownEvents.load(), 0);
}

// Waits, bounded, until done() holds; returns done().
bool WaitFor(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  return done();
}

// Holds the stopping thread's first queue lock until the loop has run a whole
// further pass or has ended, so a pass falls between the steps of Stop(255).
CTestReactor* g_heldReactor = nullptr;
std::atomic<pthread_t> g_heldThread{0};

int HoldingSpinLock(pthread_spinlock_t* lock) {
  if (pthread_equal(g_heldThread.load(), pthread_self()) != 0) {
    g_heldThread.store(0);
    int start = g_heldReactor->m_passes.load();
    WaitFor([start] {
      return g_heldReactor->m_passes.load() >= start + 2 || !g_heldReactor->IsRunning();
    });
  }
  return pthread_spin_lock(lock);
}

TEST(EventDispatcherTest, OnePostedStopEndsOneRun) {
  CTestReactor reactor;
  g_heldReactor = &reactor;
  g_lockCalls.spinLock = HoldingSpinLock;
  ASSERT_TRUE(reactor.Create());
  std::thread stopper([&reactor] {
    g_heldThread.store(pthread_self());
    reactor.Stop(255);
  });
  stopper.join();
  ASSERT_TRUE(reactor.Join());
  g_lockCalls.spinLock = pthread_spin_lock;
  // Run again: the stop already taken must not end this run too.
  int start = reactor.m_passes.load();
  ASSERT_TRUE(reactor.Create());
  WaitFor([&] { return reactor.m_passes.load() >= start + 3 || !reactor.IsRunning(); });
  EXPECT_TRUE(reactor.IsRunning());
  reactor.Stop(0);
  ASSERT_TRUE(reactor.Join());
}

TEST(EventDispatcherTest, ClockFollowsTheWallClockAndWraps) {
  CManualClock clock(4294967, 294999);
  CTestReactor reactor(&clock);
  EXPECT_EQ(reactor.GetSeconds(), 4294967u);
  EXPECT_EQ(reactor.GetMilliSecond(), 294u);
  EXPECT_EQ(reactor.GetMilliClock(), 4294967294u);
  CProbe probe(&reactor);
  probe.SetTimer(1, 20);
  clock.AdvanceMs(1);
  reactor.Pass();
  EXPECT_EQ(reactor.GetMilliClock(), 4294967295u);
  clock.AdvanceMs(1);
  reactor.Pass();
  EXPECT_EQ(reactor.GetSeconds(), 4294967u);
  EXPECT_EQ(reactor.GetMilliSecond(), 296u);
  EXPECT_EQ(reactor.GetMilliClock(), 0u);
  clock.AdvanceMs(17);
  reactor.Pass();
  EXPECT_EQ(probe.TakeLog(), "");
  clock.AdvanceMs(1);
  reactor.Pass();
  EXPECT_EQ(probe.TakeLog(), "t1 ");
}

TEST(EventDispatcherTest, TimersRunOnTheLoopsClock) {
  CManualClock clock;
  CTestReactor reactor(&clock);
  CProbe probe(&reactor);
  probe.SetTimer(1, 1000);
  probe.SetTimer(2, 100);
  probe.SetTimer(2, 300);  // replaces the first
  // Each step: milliseconds to advance, then the timers fired in that pass
  // (sorted: timers due at the same time have no order).
  const struct {
    long long advanceMs;
    const char* fired;
  } steps[] = {
      {100, ""},   {199, ""},   {1, "t2"},           {599, "t2"}, {1, ""},
      {100, "t1"}, {199, "t2"}, {86400000, "t1 t2"},  // a day late: once each, no catching up
      {299, ""},   {1, "t2"},
  };
  for (const auto& step : steps) {
    clock.AdvanceMs(step.advanceMs);
    reactor.Pass();
    EXPECT_EQ(SortedWords(probe.TakeLog()), step.fired) << "after " << step.advanceMs;
  }
  probe.KillTimer(0);
  clock.AdvanceMs(5000);
  reactor.Pass();
  EXPECT_EQ(probe.TakeLog(), "");
}

TEST(EventDispatcherTest, ManyThreadsPostAndSend) {
  const int kPosters = 4;
  const int kSenders = 4;
  const int kPosts = 5000;
  const int kSends = 300;
  CTestReactor reactor;
  // Runs on the loop thread only: plain counters.
  std::vector<int> lastSeen(kPosters, -1);
  int outOfOrder = 0;
  int posted = 0;
  CProbe probe(&reactor);
  probe.m_onEvent = [&](int eventId, unsigned int param, void*) {
    if (eventId == 1) {
      int poster = static_cast<int>(param >> 20);
      int sequence = static_cast<int>(param & 0xFFFFF);
      outOfOrder += sequence != lastSeen[poster] + 1;
      lastSeen[poster] = sequence;
      ++posted;
      return 0;
    }
    return static_cast<int>(param) + 1;
  };
  ASSERT_TRUE(reactor.Create());
  std::vector<std::thread> threads;
  for (int p = 0; p < kPosters; ++p) {
    threads.emplace_back([&probe, p] {
      for (int i = 0; i < kPosts; ++i) {
        while (!probe.PostEvent(1, (static_cast<unsigned int>(p) << 20) | i, nullptr)) {
          std::this_thread::yield();
        }
      }
    });
  }
  std::atomic<int> wrongResults{0};
  for (int s = 0; s < kSenders; ++s) {
    threads.emplace_back([&probe, &wrongResults, s] {
      for (int i = 0; i < kSends; ++i) {
        unsigned int param = static_cast<unsigned int>(s * 100000 + i);
        if (probe.SendEvent(2, param, nullptr) != static_cast<int>(param) + 1) {
          ++wrongResults;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  reactor.Stop(0);
  ASSERT_TRUE(reactor.Join());
  EXPECT_EQ(wrongResults.load(), 0);
  EXPECT_EQ(posted, kPosters * kPosts);
  EXPECT_EQ(outOfOrder, 0);
}

}  // namespace
