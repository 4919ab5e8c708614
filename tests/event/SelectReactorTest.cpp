#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestReactor.h"
#include "datastruct/CachedFlow.h"
#include "event/EventHandler.h"
#include "support/BoundedWait.h"
#include "support/ThreadState.h"

namespace {

// A connected pair of local stream sockets.
class CSocketPair {
 public:
  CSocketPair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
      m_near = fds[0];
      m_far = fds[1];
    }
  }
  ~CSocketPair() {
    CloseNear();
    CloseFar();
  }
  // Makes the near end readable.
  void Feed() { ASSERT_EQ(write(m_far, "x", 1), 1); }
  void CloseNear() {
    if (m_near >= 0) close(m_near);
    m_near = -1;
  }
  void CloseFar() {
    if (m_far >= 0) close(m_far);
    m_far = -1;
  }
  int Near() const { return m_near; }

 private:
  int m_near = -1;
  int m_far = -1;
};

// Reports fixed ids, logs its calls into a shared text, and can run an
// action on input.
class CIOProbe : public CEventHandler {
 public:
  CIOProbe(CReactor* reactor, std::string name, std::string& log, int readId, int writeId)
      : CEventHandler(reactor),
        m_readId(readId),
        m_writeId(writeId),
        m_name(std::move(name)),
        m_log(log) {}

  void GetIds(int* readId, int* writeId) override {
    ++m_getIdsCalls;
    *readId = m_readId;
    *writeId = m_writeId;
  }
  int HandleInput() override {
    m_log += m_name + ":in ";
    if (m_onInput) {
      m_onInput();
    }
    return 0;
  }
  int HandleOutput() override {
    m_log += m_name + ":out ";
    return 0;
  }

  std::function<void()> m_onInput;
  int m_getIdsCalls = 0;
  int m_readId;
  int m_writeId;

 private:
  std::string m_name;
  std::string& m_log;
};

// Leaves the reactor a pass with a ready descriptor: a socket with data.
struct TReadySocket {
  explicit TReadySocket(CReactor* reactor, std::string& log) : probe(reactor, "R", log, 0, 0) {
    pair.Feed();
    probe.m_readId = pair.Near();
  }
  CSocketPair pair;
  CIOProbe probe;
};

TEST(SelectReactorTest, IdsAreAskedOncePerPassAndAgainWhenSomethingIsReady) {
  CTestReactor reactor;
  std::string log;
  CSocketPair pair;
  CIOProbe probe(&reactor, "A", log, pair.Near(), 0);
  reactor.RegisterIO(&probe);
  reactor.Pass();
  EXPECT_EQ(probe.m_getIdsCalls, 1);
  EXPECT_EQ(log, "");
  pair.Feed();
  reactor.Pass();
  EXPECT_EQ(probe.m_getIdsCalls, 3);
  EXPECT_EQ(log, "A:in ");
}

TEST(SelectReactorTest, NegativeIdsAreServedOnlyInPassesWithAReadyDescriptor) {
  CTestReactor reactor;
  std::string log;
  CIOProbe always(&reactor, "N", log, -1, -1);
  CSocketPair pair;
  CIOProbe idle(&reactor, "I", log, pair.Near(), 0);
  reactor.RegisterIO(&always);
  reactor.RegisterIO(&idle);
  reactor.Pass();
  EXPECT_EQ(log, "");
  pair.Feed();
  reactor.Pass();
  EXPECT_EQ(log, "N:in N:out I:in ");
}

TEST(SelectReactorTest, InputBeforeOutputAndHandlersInRegistrationOrder) {
  CTestReactor reactor;
  std::string log;
  CSocketPair first;
  CSocketPair second;
  first.Feed();
  second.Feed();
  CIOProbe b(&reactor, "B", log, second.Near(), second.Near());
  CIOProbe a(&reactor, "A", log, first.Near(), first.Near());
  reactor.RegisterIO(&b);
  reactor.RegisterIO(&a);
  reactor.RegisterIO(&b);  // registered twice: served twice
  reactor.Pass();
  EXPECT_EQ(log, "B:in B:out A:in A:out B:in B:out ");
}

TEST(SelectReactorTest, HandlersWithoutDescriptorsAreNeverCalled) {
  // The default ids (nothing written), explicit zeros and descriptor 0.
  CTestReactor reactor;
  std::string log;
  CEventHandler silent(&reactor);
  CIOProbe zero(&reactor, "Z", log, 0, 0);
  TReadySocket ready(&reactor, log);
  reactor.RegisterIO(&silent);
  reactor.RegisterIO(&zero);
  reactor.RegisterIO(&ready.probe);
  reactor.Pass();
  EXPECT_EQ(log, "R:in ");
  EXPECT_EQ(zero.m_getIdsCalls, 2);
}

TEST(SelectReactorTest, HandlerRemovedDuringInputGetsNoOutputAndIsErasedNextPass) {
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "removed");
    CTestReactor reactor;
    std::string log;
    CSocketPair pair;
    pair.Feed();
    CIOProbe* leaving = new CIOProbe(&reactor, "L", log, pair.Near(), pair.Near());
    CIOProbe stays(&reactor, "S", log, -1, 0);
    leaving->m_onInput = [&reactor, &leaving, destroy] {
      // Copied out first: deleting the handler frees this very function.
      CIOProbe* self = leaving;
      if (destroy) {
        leaving = nullptr;
        delete self;
      } else {
        reactor.RemoveIO(self);
      }
    };
    reactor.RegisterIO(leaving);
    reactor.RegisterIO(&stays);
    reactor.Pass();
    EXPECT_EQ(log, "L:in S:in ");
    EXPECT_EQ(reactor.IOListSize(), 2u);
    reactor.Pass();
    EXPECT_EQ(reactor.IOListSize(), 1u);
    delete leaving;
  }
}

TEST(SelectReactorTest, HandlerRegisteredDuringDispatchIsReachedOnlyThroughReadyIds) {
  CSocketPair watched;    // in the set, and ready
  CSocketPair unwatched;  // ready, but nobody asked for it in this pass
  watched.Feed();
  unwatched.Feed();
  const struct {
    const char* name;
    int readId;
    const char* firstPass;
  } cases[] = {
      {"negative id", -1, "R:in N:in "},
      {"id already marked ready", watched.Near(), "R:in N:in "},
      {"ready id not in the set", unwatched.Near(), "R:in "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTestReactor reactor;
    std::string log;
    CIOProbe first(&reactor, "R", log, watched.Near(), 0);
    CIOProbe newcomer(&reactor, "N", log, c.readId, 0);
    first.m_onInput = [&] {
      if (newcomer.m_getIdsCalls == 0) {
        reactor.RegisterIO(&newcomer);
      }
    };
    reactor.RegisterIO(&first);
    reactor.Pass();
    EXPECT_EQ(log, c.firstPass);
    log.clear();
    reactor.Pass();
    EXPECT_EQ(log, "R:in N:in ");
  }
}

TEST(SelectReactorTest, DescriptorsAbove1024AreWatched) {
  rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_cur < 2048) {
    rlimit raised = limit;
    raised.rlim_cur = 2048;
    if (raised.rlim_max < 2048) {
      raised.rlim_max = 2048;
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0) << "cannot raise the descriptor limit";
  }
  CSocketPair pair;
  ASSERT_EQ(dup2(pair.Near(), 1500), 1500);
  CTestReactor reactor;
  std::string log;
  char got = 0;
  CIOProbe high(&reactor, "H", log, 1500, 0);
  high.m_onInput = [&got] { ASSERT_EQ(read(1500, &got, 1), 1); };
  reactor.RegisterIO(&high);
  reactor.Pass();
  EXPECT_EQ(log, "");
  pair.Feed();
  reactor.Pass();
  EXPECT_EQ(log, "H:in ");
  EXPECT_EQ(got, 'x');
  close(1500);
}

TEST(SelectReactorTest, BrokenDescriptorDoesNotStopTheOthers) {
  // A closed descriptor and a socket whose peer has gone both count as ready
  // for input, so their handler can find out; the others are served too.
  for (bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed descriptor" : "peer hung up");
    CTestReactor reactor;
    std::string log;
    CSocketPair good;
    CSocketPair broken;
    int brokenFd = broken.Near();
    // Closed after the other sockets exist, so no new socket takes its number.
    if (closed) {
      broken.CloseNear();
    } else {
      broken.CloseFar();
    }
    CIOProbe bad(&reactor, "B", log, brokenFd, 0);
    CIOProbe fine(&reactor, "G", log, good.Near(), 0);
    reactor.RegisterIO(&bad);
    reactor.RegisterIO(&fine);
    good.Feed();
    reactor.Pass();
    reactor.Pass();
    EXPECT_EQ(log, "B:in G:in B:in G:in ");
  }
}

// Knows the kernel id of its thread, to see it asleep in its wait.
class CKernelIdReactor : public CTestReactor {
 public:
  bool InitInstance() override {
    m_kernelId.store(CurrentThreadKernelId());
    return CTestReactor::InitInstance();
  }
  std::atomic<pid_t> m_kernelId{0};
};

// End to end: a reactor that is the notify thread of a cached flow leaves
// its wait when the flow is appended to, with no other signal.
TEST(SelectReactorTest, AppendToACachedFlowCutsItsNotifyReactorsWaitShort) {
  CScopedWakeSignal wakeSignal;
  ASSERT_TRUE(wakeSignal.Installed());
  CKernelIdReactor reactor;
  // A wait far longer than the test may take: only a signal ends it.
  reactor.SetWaitMs(600000);
  CCachedFlow flow(false, 0, 1024);
  flow.SetNotifyThread(&reactor);
  ASSERT_TRUE(reactor.Create());
  auto waitUntil = [](const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  };
  // In its first pass's wait.
  const bool waiting =
      waitUntil([&reactor] { return reactor.m_passes.load() == 1 && reactor.m_kernelId != 0; }) &&
      WaitUntilThreadSleeps(reactor.m_kernelId.load(), 10000);
  EXPECT_TRUE(waiting);
  if (waiting) {
    EXPECT_EQ(flow.Append("request", 7), 0);
    EXPECT_TRUE(waitUntil([&reactor] { return reactor.m_passes.load() >= 2; }))
        << "the append did not end the reactor's wait";
  }
  // Ends the loop whatever happened above; the signals only cut waits.
  reactor.Stop(255);
  EXPECT_TRUE(waitUntil([&reactor] {
    pthread_kill(reactor.GetRunningThreadId(), SIGUSR1);
    return !reactor.IsRunning();
  }));
  ASSERT_TRUE(reactor.Join());
}

TEST(SelectReactorTest, Sigusr1CutsTheWaitShort) {
  CScopedWakeSignal wakeSignal;
  ASSERT_TRUE(wakeSignal.Installed());
  CTestReactor reactor;
  // A wait far longer than the test may take: only the signal ends it.
  reactor.SetWaitMs(600000);
  std::atomic<bool> handled{false};
  class CFlag : public CEventHandler {
   public:
    CFlag(CReactor* reactor, std::atomic<bool>& flag) : CEventHandler(reactor), m_flag(flag) {}
    int HandleEvent(int, unsigned int, void*) override {
      m_flag.store(true);
      return 0;
    }
    std::atomic<bool>& m_flag;
  } flag(&reactor, handled);
  ASSERT_TRUE(reactor.Create());
  ASSERT_TRUE(WaitUntil([&reactor] { return reactor.GetRunningThreadId() != 0; }));
  auto wakeUntil = [&reactor](const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      pthread_kill(reactor.GetRunningThreadId(), SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  };
  ASSERT_TRUE(flag.PostEvent(7, 0, nullptr));
  EXPECT_TRUE(wakeUntil([&handled] { return handled.load(); }));
  reactor.Stop(255);
  EXPECT_TRUE(wakeUntil([&reactor] { return !reactor.IsRunning(); }));
  ASSERT_TRUE(reactor.Join());
}

}  // namespace
