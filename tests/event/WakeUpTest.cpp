// Work handed to a reactor thread wakes it out of its wait, also when it
// arrives between the handlers' ids (the publish pass) and the wait. The
// reactors here wait up to 10 minutes per pass, so a lost wake-up shows as
// a bounded wait that runs out, not as a slow pass.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <functional>
#include <thread>

#include "TestReactor.h"
#include "datastruct/CachedFlow.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kLongWaitMs = 600000;
const int kTries = 300;

bool WaitUntil(const std::function<bool()>& done, int seconds = 20) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (!done() && Clock::now() < deadline) {
    std::this_thread::yield();
  }
  return done();
}

std::atomic<int> g_signals{0};

// Counts SIGUSR1 deliveries for the life of the object.
class CSignalCounter {
 public:
  CSignalCounter() {
    struct sigaction action = {};
    action.sa_handler = [](int) { g_signals.fetch_add(1); };
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &m_previous);
    g_signals = 0;
  }
  ~CSignalCounter() { sigaction(SIGUSR1, &m_previous, nullptr); }

 private:
  struct sigaction m_previous = {};
};

// Runs one hand-over at a time on a thread of its own, on request.
class CHelper {
 public:
  explicit CHelper(std::function<void()> work)
      : m_work(std::move(work)), m_thread([this] { Loop(); }) {}
  ~CHelper() {
    m_stop = true;
    m_thread.join();
  }
  // Has the work done and returns once it is (bounded).
  bool RunOnce() {
    const int target = m_done.load() + 1;
    m_requested.fetch_add(1);
    return WaitUntil([&] { return m_done.load() >= target; }, 10);
  }

 private:
  void Loop() {
    while (!m_stop) {
      if (m_done.load() < m_requested.load()) {
        m_work();
        m_done.fetch_add(1);
      } else {
        std::this_thread::yield();
      }
    }
  }

  std::function<void()> m_work;
  std::atomic<int> m_requested{0};
  std::atomic<int> m_done{0};
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

enum class THandOver { kAppend, kPost };

// Stands for a publish end point: in every pass, when asked for its ids, it
// takes what has arrived (flow records or events) and then, while fewer
// than kTries have arrived, has the helper hand over the next one and waits
// until that is done, so each hand-over falls between this pass's look and
// its wait.
class CProbe : public CEventHandler {
 public:
  CProbe(CReactor* reactor, CCachedFlow& flow, THandOver kind)
      : CEventHandler(reactor), m_flow(flow), m_kind(kind), m_helper([this] { HandOver(); }) {}

  void GetIds(int*, int*) override {
    int record;
    while (m_flow.Get(m_read.load(), &record, sizeof record) >= 0) {
      EXPECT_EQ(record, m_read.load());
      m_read.fetch_add(1);
    }
    const int arrived = m_kind == THandOver::kAppend ? m_read.load() : m_handled.load();
    if (arrived > m_handedOver || m_handedOver >= kTries || arrived == 0) {
      return;  // waiting for the test's first hand-over, or done
    }
    if (arrived == m_handedOver) {
      m_handedOver.fetch_add(1);
      m_helperOk = m_helper.RunOnce() && m_helperOk;
    }
  }
  int HandleEvent(int eventId, unsigned int param, void*) override {
    EXPECT_EQ(static_cast<int>(param), m_handled.load() + 1);
    if (eventId == 1) m_handled.fetch_add(1);
    return 0;
  }
  int Arrived() const { return m_kind == THandOver::kAppend ? m_read.load() : m_handled.load(); }
  void Start() {
    m_handedOver = 1;
    HandOver();
  }
  bool HelperOk() const { return m_helperOk; }

 private:
  void HandOver() {
    const int index = m_handedOver - 1;
    if (m_kind == THandOver::kAppend) {
      ASSERT_EQ(m_flow.Append(&index, sizeof index), index);
    } else {
      ASSERT_TRUE(PostEvent(1, static_cast<unsigned int>(index + 1), nullptr));
    }
  }

  CCachedFlow& m_flow;
  THandOver m_kind;
  std::atomic<int> m_read{0};
  std::atomic<int> m_handled{0};
  std::atomic<int> m_handedOver{0};
  bool m_helperOk = true;
  CHelper m_helper;
};

class WakeUpTest : public ::testing::TestWithParam<THandOver> {};

TEST_P(WakeUpTest, HandOverBetweenPublishPassAndWaitIsNotLost) {
  CSignalCounter signals;
  CTestReactor reactor;
  reactor.SetWaitMs(kLongWaitMs);
  CCachedFlow flow(false, 0, 4096);
  flow.SetNotifyThread(&reactor);
  CProbe probe(&reactor, flow, GetParam());
  reactor.RegisterIO(&probe);
  ASSERT_TRUE(reactor.Create());
  ASSERT_TRUE(WaitUntil([&] { return reactor.GetRunningThreadId() != 0; }));
  // The first hand-over reaches an idle reactor; every later one comes from
  // inside the window.
  probe.Start();
  EXPECT_TRUE(WaitUntil([&] { return probe.Arrived() == kTries; }))
      << "stuck after " << probe.Arrived() << " of " << kTries;
  reactor.Stop(255);
  ASSERT_TRUE(WaitUntil([&] { return !reactor.IsRunning(); }));
  ASSERT_TRUE(reactor.Join());
  EXPECT_TRUE(probe.HelperOk());
  EXPECT_EQ(probe.Arrived(), kTries);
  // A reactor is woken through its descriptor: the appends sent no signal.
  EXPECT_EQ(g_signals.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WakeUpTest, ::testing::Values(THandOver::kAppend, THandOver::kPost));

class CCounter : public CEventHandler {
 public:
  explicit CCounter(CReactor* reactor) : CEventHandler(reactor) {}
  int HandleEvent(int, unsigned int param, void*) override {
    m_last.store(param);
    return static_cast<int>(param) + 1;
  }
  std::atomic<unsigned int> m_last{0};
};

TEST(WakeUpIdleTest, PostedAndSentEventsReachAnIdleReactor) {
  CScopedWakeSignal wakeSignal;  // only to free a stuck sender at the end
  CTestReactor reactor;
  reactor.SetWaitMs(kLongWaitMs);
  CCounter counter(&reactor);
  ASSERT_TRUE(reactor.Create());
  ASSERT_TRUE(WaitUntil([&] { return reactor.GetRunningThreadId() != 0; }));
  for (unsigned int i = 1; i <= 50; i++) {
    // Let the reactor go back into its wait first.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(counter.PostEvent(1, i, nullptr));
    ASSERT_TRUE(WaitUntil([&] { return counter.m_last.load() == i; })) << "post " << i;
  }
  std::atomic<int> sent{0};
  std::thread sender([&] {
    for (unsigned int i = 1; i <= 50; i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (counter.SendEvent(1, 100 + i, nullptr) != static_cast<int>(101 + i)) return;
      sent.fetch_add(1);
    }
  });
  const bool allSent = WaitUntil([&] { return sent.load() == 50; });
  while (sent.load() < 50 && sender.joinable() && reactor.GetRunningThreadId() != 0 &&
         counter.m_last.load() < 150) {
    pthread_kill(reactor.GetRunningThreadId(), SIGUSR1);  // free the sender to fail
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (sent.load() == 50 || counter.m_last.load() >= 150) break;
  }
  sender.join();
  EXPECT_TRUE(allSent) << "sent " << sent.load();
  reactor.Stop(255);
  ASSERT_TRUE(WaitUntil([&] { return !reactor.IsRunning(); }));
  ASSERT_TRUE(reactor.Join());
}

// Watches a pipe for input and, asked for its ids in every pass, has its
// poster post an event 20 microseconds later: each post reaches the reactor
// while it spins after a busy pass, a hand-over that lets it skip the poll.
class CSteadyPoster : public CEventHandler {
 public:
  CSteadyPoster(CReactor* reactor, int readFd)
      : CEventHandler(reactor), m_fd(readFd), m_poster([this] { Loop(); }) {}
  ~CSteadyPoster() override {
    m_stop = true;
    m_poster.join();
  }
  void GetIds(int* readId, int* writeId) override {
    *readId = m_fd;
    *writeId = 0;
    if (!m_inputServed.load()) m_postWanted.store(true);
  }
  int HandleInput() override {
    char byte;
    if (read(m_fd, &byte, 1) == 1) {
      m_eventsAtInput.store(m_events.load());
      m_inputServed.store(true);
    }
    return 0;
  }
  int HandleEvent(int, unsigned int, void*) override {
    m_events.fetch_add(1);
    return 0;
  }
  int Events() const { return m_events.load(); }
  bool InputServed() const { return m_inputServed.load(); }
  int EventsAtInput() const { return m_eventsAtInput.load(); }

 private:
  void Loop() {
    while (!m_stop.load()) {
      if (!m_postWanted.exchange(false)) continue;
      const auto at = Clock::now() + std::chrono::microseconds(20);
      while (Clock::now() < at) {
      }
      PostEvent(1, 0, nullptr);
    }
  }

  int m_fd;
  std::atomic<bool> m_postWanted{false};
  std::atomic<bool> m_inputServed{false};
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_events{0};
  std::atomic<int> m_eventsAtInput{0};
  std::thread m_poster;
};

TEST(WakeUpStreamTest, InputIsServedUnderASteadyStreamOfHandOvers) {
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK), 0);
  {
    CTestReactor reactor;
    reactor.SetWaitMs(kLongWaitMs);
    CSteadyPoster poster(&reactor, pipeFds[0]);
    reactor.RegisterIO(&poster);
    ASSERT_TRUE(reactor.Create());
    ASSERT_TRUE(WaitUntil([&] { return reactor.GetRunningThreadId() != 0; }));
    ASSERT_TRUE(WaitUntil([&] { return poster.Events() >= 1000; })) << "no stream of posts";
    const int eventsAtWrite = poster.Events();
    ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
    ASSERT_TRUE(WaitUntil([&] { return poster.InputServed(); }, 10))
        << "input starved behind " << poster.Events() - eventsAtWrite << " posts";
    // One post a pass, and the descriptors are polled every few passes: the
    // input is served after a handful of posts, not whenever the stream
    // happens to pause for longer than the reactor spins.
    EXPECT_LT(poster.EventsAtInput() - eventsAtWrite, 50);
    reactor.Stop(255);
    ASSERT_TRUE(WaitUntil([&] { return !reactor.IsRunning(); }));
    ASSERT_TRUE(reactor.Join());
  }
  close(pipeFds[0]);
  close(pipeFds[1]);
}

}  // namespace
