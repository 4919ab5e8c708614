#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "channelprotocol/APISessionFactory.h"
#include "support/ChildProcess.h"
#include "support/RecordingFactory.h"
#include "support/SocksPeers.h"
#include "tcpnetwork/LoopbackPeer.h"

namespace {

using CApiFactory = TRecordingFactory<CAPISessionFactory>;
using CApiFixture = TFactoryFixture<CApiFactory>;

std::string TcpFront(int port) { return LocationOf("tcp", "127.0.0.1", port); }

// A loopback port on which nothing listens: connects are refused at once.
int ClosedPort() {
  LoopbackListener unused(AF_INET, false);
  return unused.port;
}

// The start front that an attempt seeded with these seconds draws first.
size_t FirstDraw(unsigned int seconds, size_t fronts) {
  srand(seconds);
  return static_cast<size_t>(rand()) % fronts;
}

// True when the peer of an accepted socket has closed it.
bool PeerClosed(int accepted) {
  char byte;
  return WaitFor(accepted, POLLIN, 5000) && read(accepted, &byte, 1) == 0;
}

TEST(APISessionFactoryTest, ConnectedSocketWithLowestDescriptorWinsAndOthersAreClosed) {
  // The connects start in visiting order, so the first front visited holds
  // the lowest descriptor. Try seeds until each of three fronts was first.
  std::vector<bool> seen(3, false);
  for (unsigned int seconds = 1700000000; seconds < 1700000100; ++seconds) {
    size_t first = FirstDraw(seconds, 3);
    if (seen[first]) {
      continue;
    }
    seen[first] = true;
    std::vector<std::unique_ptr<LoopbackListener>> fronts;
    CApiFixture fixture(1, seconds);
    for (int i = 0; i < 3; ++i) {
      fronts.emplace_back(new LoopbackListener(AF_INET));
      fixture.factory.RegisterConnecter(TcpFront(fronts.back()->port).c_str());
    }
    fixture.factory.Start();
    ASSERT_TRUE(WaitUntil([&] { return fixture.factory.GetSessionCount() == 1; }));
    int sessionPort = fixture.record.sessionPorts[0];
    // Closing the session's socket loses the session, and a new attempt
    // follows at once: it is closed only after the count is checked.
    int sessionSide = -1;
    for (size_t i = 0; i < fronts.size(); ++i) {
      int accepted = AcceptOne(fronts[i]->fd);
      ASSERT_GE(accepted, 0) << "every front was connected";
      sockaddr_in peer{};
      socklen_t size = sizeof peer;
      getpeername(accepted, reinterpret_cast<sockaddr*>(&peer), &size);
      bool isSession = ntohs(peer.sin_port) == sessionPort;
      EXPECT_EQ(isSession, i == first) << "seconds " << seconds << " front " << i;
      if (isSession) {
        sessionSide = accepted;
        continue;
      }
      EXPECT_TRUE(PeerClosed(accepted));
      close(accepted);
    }
    EXPECT_EQ(fixture.record.Sessions(), 1u);
    close(sessionSide);
    if (seen[0] && seen[1] && seen[2]) {
      return;
    }
  }
  FAIL() << "not every start front was drawn";
}

TEST(APISessionFactoryTest, FailedAttemptsRepeatEveryFiveSecondsOfTheFactoryClock) {
  const std::vector<std::vector<std::string>> cases = {
      {},                                                  // no front
      {TcpFront(ClosedPort())},                            // refused
      {"udp://127.0.0.1:" + std::to_string(ClosedPort())}  // no stream transport
  };
  for (const auto& fronts : cases) {
    CApiFixture fixture;
    for (const std::string& front : fronts) {
      fixture.factory.RegisterConnecter(front.c_str());
    }
    fixture.factory.Start();
    for (size_t attempt = 1; attempt <= 3; ++attempt) {
      ASSERT_TRUE(
          WaitUntil([&] { return fixture.record.Count(FACTORY_ATTEMPT_FAILED) == attempt; }));
      fixture.clock.AdvanceMs(kReconnectIntervalMs - 1);
      ASSERT_TRUE(fixture.reactor.SettlePasses());
      ASSERT_TRUE(fixture.reactor.SettlePasses());
      EXPECT_EQ(fixture.record.Count(FACTORY_ATTEMPT_FAILED), attempt) << "retried too early";
      fixture.clock.AdvanceMs(1);
    }
    EXPECT_EQ(fixture.factory.GetSessionCount(), 0);
  }
}

// A front that no transport takes is named once, when it is registered, and
// passed over silently by every attempt.
TEST(APISessionFactoryTest, FrontOfAnUnknownSchemeIsNamedOnceNotAtEveryAttempt) {
  ChildResult r = RunInChild([] {
    CApiFixture fixture;
    fixture.factory.RegisterConnecter("foo://127.0.0.1:1");
    fixture.factory.Start();
    for (size_t attempt = 1; attempt <= 3; ++attempt) {
      if (!WaitUntil([&] { return fixture.record.Count(FACTORY_ATTEMPT_FAILED) == attempt; })) {
        return;
      }
      fixture.clock.AdvanceMs(kReconnectIntervalMs);
      printf("attempt %zu\n", attempt);
    }
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.out, "attempt 1\nattempt 2\nattempt 3\n");
  EXPECT_EQ(r.err,
            "foo://127.0.0.1:1: the scheme \"foo\" is not one this library knows (tcp, tcp6, ssl, "
            "ssl6, socks4, socks4a, socks5); this location is never connected\n");
}

// Starts the factory with front as its only front; the front's side of the
// session's connection, or -1 when no session came.
int StartWithOneSession(CApiFixture& fixture, const LoopbackListener& front) {
  fixture.factory.RegisterConnecter(TcpFront(front.port).c_str());
  fixture.factory.Start();
  int accepted = AcceptOne(front.fd);
  if (accepted >= 0 && !WaitUntil([&] { return fixture.factory.GetSessionCount() == 1; })) {
    close(accepted);
    return -1;
  }
  return accepted;
}

TEST(APISessionFactoryTest, LostSessionIsFollowedAtOnceByANewAttempt) {
  LoopbackListener front(AF_INET);
  CApiFixture fixture;
  int first = StartWithOneSession(fixture, front);
  ASSERT_GE(first, 0);
  close(first);  // the session reads the end and is lost
  // The factory's clock stands still: only an immediate attempt can connect.
  int second = AcceptOne(front.fd);
  ASSERT_GE(second, 0);
  ASSERT_TRUE(WaitUntil(
      [&] { return fixture.record.Sessions() == 2 && fixture.factory.GetSessionCount() == 1; }));
  EXPECT_EQ(fixture.record.Count(FACTORY_SESSION_LOST), 1u);
  EXPECT_EQ(fixture.record.Count(FACTORY_ATTEMPT_FAILED), 0u);
  close(second);
}

TEST(APISessionFactoryTest, DirectFrontDownProxiedFrontUpConnectsThroughTheProxyInOneAttempt) {
  SocksProxy proxy;
  std::string failure = proxy.StartMicrosocks("user", "secret");
  ASSERT_TRUE(failure.empty()) << failure;
  LoopbackListener front(AF_INET);
  CApiFixture fixture;
  fixture.factory.RegisterConnecter(TcpFront(ClosedPort()).c_str());
  std::string proxied = "socks5://127.0.0.1:" + std::to_string(front.port) +
                        "/user:secret@127.0.0.1:" + std::to_string(proxy.port());
  fixture.factory.RegisterConnecter(proxied.c_str());
  fixture.factory.Start();
  int accepted = AcceptOne(front.fd);
  ASSERT_GE(accepted, 0);
  ASSERT_TRUE(WaitUntil([&] { return fixture.factory.GetSessionCount() == 1; }));
  EXPECT_EQ(fixture.record.Count(FACTORY_ATTEMPT_FAILED), 0u) << "took a second attempt";
  // The session's socket is connected to the proxy, not to the front.
  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  getpeername(accepted, reinterpret_cast<sockaddr*>(&peer), &size);
  EXPECT_NE(ntohs(peer.sin_port), fixture.record.sessionPorts[0]);
  close(accepted);
}

TEST(APISessionFactoryTest, ConnectedFrontIsSkippedUntilItsSessionIsLost) {
  LoopbackListener front(AF_INET);
  CApiFixture fixture(2);  // two wanted, one front: every attempt falls short
  fixture.factory.RegisterConnecter(TcpFront(front.port).c_str());
  fixture.factory.Start();
  int accepted = AcceptOne(front.fd);
  ASSERT_GE(accepted, 0);
  ASSERT_TRUE(WaitUntil([&] { return fixture.record.Count(FACTORY_ATTEMPT_FAILED) == 1; }));
  fixture.clock.AdvanceMs(kReconnectIntervalMs);
  ASSERT_TRUE(WaitUntil([&] { return fixture.record.Count(FACTORY_ATTEMPT_FAILED) == 2; }));
  EXPECT_FALSE(WaitFor(front.fd, POLLIN, 0)) << "the connected front was connected again";
  EXPECT_EQ(fixture.factory.GetSessionCount(), 1);
  close(accepted);
  int again = AcceptOne(front.fd);
  EXPECT_GE(again, 0);
  close(again);
}

TEST(APISessionFactoryTest, RefusedChannelIsClosedAndRetriedLater) {
  LoopbackListener front(AF_INET);
  CApiFixture fixture;
  fixture.record.refuseSessions = 1;
  fixture.factory.RegisterConnecter(TcpFront(front.port).c_str());
  fixture.factory.Start();
  int refused = AcceptOne(front.fd);
  ASSERT_GE(refused, 0);
  EXPECT_TRUE(PeerClosed(refused));
  close(refused);
  ASSERT_TRUE(fixture.reactor.SettlePasses());
  EXPECT_FALSE(WaitFor(front.fd, POLLIN, 0));
  fixture.clock.AdvanceMs(kReconnectIntervalMs);
  int accepted = AcceptOne(front.fd);
  ASSERT_GE(accepted, 0);
  ASSERT_TRUE(WaitUntil([&] { return fixture.factory.GetSessionCount() == 1; }));
  close(accepted);
}

// A listener whose accept queue is full: further connects stay under way.
struct CBlackHole {
  CBlackHole() : listener(AF_INET, true, 0) {
    for (int i = 0; i < 8; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      sockaddr_storage address;
      socklen_t size = LoopbackAddress(AF_INET, listener.port, &address);
      connect(fd, reinterpret_cast<sockaddr*>(&address), size);
      filling.push_back(fd);
      if (!WaitFor(fd, POLLOUT, 100)) {
        return;  // this one stays under way: the queue is full
      }
    }
  }
  ~CBlackHole() {
    for (int fd : filling) {
      close(fd);
    }
  }
  LoopbackListener listener;
  std::vector<int> filling;
};

TEST(APISessionFactoryTest, RefusalEndsTheWaitAndAbandonsTheConnectUnderWay) {
  CBlackHole hole;
  CApiFixture fixture;
  fixture.factory.RegisterConnecter(TcpFront(hole.listener.port).c_str());
  fixture.factory.RegisterConnecter(TcpFront(ClosedPort()).c_str());
  fixture.factory.Start();
  // Well before the 5-second limit of the wait.
  EXPECT_TRUE(WaitUntil([&] { return fixture.record.Count(FACTORY_ATTEMPT_FAILED) == 1; }, 4000));
  EXPECT_EQ(fixture.factory.GetSessionCount(), 0);
}

TEST(APISessionFactoryTest, StopCutsTheWaitShortJoinsTheThreadAndEndsTheSessions) {
  CBlackHole hole;
  CApiFixture fixture;
  fixture.factory.RegisterConnecter(TcpFront(hole.listener.port).c_str());
  fixture.factory.Start();
  // Time for the attempt to reach its wait (if it has not, it never starts).
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto before = std::chrono::steady_clock::now();
  fixture.factory.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(4));
  EXPECT_EQ(fixture.record.Count(FACTORY_ATTEMPT_FAILED), 0u) << "a stopped attempt reports";
}

// A handler whose timer fires every millisecond on its reactor's thread.
class CTicker : public CEventHandler {
 public:
  explicit CTicker(CReactor* reactor) : CEventHandler(reactor) { SetTimer(1, 1); }
  void OnTimer(int /*timerId*/) override {}
};

TEST(APISessionFactoryTest, StartLeavesTheTimersOfARunningReactorToItsThread) {
  // The application starts the factory while the factory's reactor already
  // runs other handlers' timers (ThreadSanitizer shows a touch of them from
  // the starting thread).
  CSelectReactor reactor;
  CTicker ticker(&reactor);
  TFactoryRecord record;
  CManualClock connectClock(1700000000);
  CApiFactory factory(&reactor, &connectClock, &record);
  reactor.Create();
  for (int round = 0; round < 20; ++round) {
    factory.Start();
    ASSERT_TRUE(WaitUntil([&] { return record.Count(FACTORY_ATTEMPT_FAILED) > 0; }));
    factory.Stop();
    std::lock_guard<std::mutex> guard(record.mutex);
    record.notConnected.clear();
  }
  reactor.Stop(0);
  reactor.Join();
}

TEST(APISessionFactoryTest, StopDisconnectsTheLiveSession) {
  LoopbackListener front(AF_INET);
  CApiFixture fixture;
  int accepted = StartWithOneSession(fixture, front);
  ASSERT_GE(accepted, 0);
  fixture.factory.Stop();
  EXPECT_EQ(fixture.factory.GetSessionCount(), 0);
  EXPECT_TRUE(PeerClosed(accepted));
  close(accepted);
  // No attempt follows the losses of a stopped factory.
  ASSERT_TRUE(fixture.reactor.SettlePasses());
  EXPECT_FALSE(WaitFor(front.fd, POLLIN, 0));
}

}  // namespace
