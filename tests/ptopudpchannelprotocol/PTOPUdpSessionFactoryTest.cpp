#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "event/SelectReactor.h"
#include "network/Channel.h"
#include "ptopudpchannelprotocol/PTOPUdpChannelProtocol.h"
#include "ptopudpchannelprotocol/PTOPUdpConnecterManager.h"
#include "ptopudpchannelprotocol/PTOPUdpSession.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionConnecter.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionFactory.h"
#include "support/ChildProcess.h"
#include "support/ManualClock.h"
#include "support/StepReactor.h"
#include "support/UdpLoopbackPeer.h"

namespace {

// A factory whose sessions greet their peer with "hello" when made, and
// that records what happens to it.
class CTestFactory : public CPTOPUdpSessionFactory, public CProtocolCallback {
 public:
  CTestFactory(CReactor* reactor, int maxSessions, CClockSource* clock)
      : CPTOPUdpSessionFactory(reactor, maxSessions, clock) {}
  ~CTestFactory() override { Stop(); }

  CPTOPUdpSession* CreateSession(CChannel* channel, bool fromListener) override {
    if (refuse) {
      Record("refused");
      return nullptr;
    }
    char hello[] = "hello";
    channel->Write(5, hello);
    m_fromListener = fromListener;
    CPTOPUdpSession* session = new CPTOPUdpSession(m_reactor, channel, 1024);
    session->GetChannelProtocol()->SetPackageHandler(this);
    return session;
  }
  int HandlePackage(CPackage* package, CProtocol*) override {
    Record("got " + std::string(package->Address(), package->Length()));
    return 0;
  }
  // Recorded once the session is counted.
  void OnSessionConnected(CPTOPUdpSession* session) override {
    CPTOPUdpSessionFactory::OnSessionConnected(session);
    Record(m_fromListener ? "session from listener" : "session from front");
  }
  void OnSessionDisconnected(CPTOPUdpSession* session, int reason) override {
    CPTOPUdpSessionFactory::OnSessionDisconnected(session, reason);
    Record("lost " + std::to_string(reason));
  }

  void Record(const std::string& what) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_log.push_back(what);
    m_changed.notify_all();
  }
  // Waits up to 5 s until the log has n entries; the log then.
  std::vector<std::string> WaitLog(size_t n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_log.size() >= n; });
    return m_log;
  }
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_log;
  }

  std::atomic<bool> refuse{false};

 private:
  bool m_fromListener = false;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_log;
};

// Posted behind other events of the manager, it shows that those have been
// handled. It lives on the manager's thread and ends there.
class CProbe : public CEventHandler {
 public:
  explicit CProbe(CReactor* reactor) : CEventHandler(reactor) {}
  int HandleEvent(int eventId, unsigned int, void*) override {
    if (eventId == kEnd) {
      delete this;
      return 0;
    }
    ++m_handled;
    return 0;
  }
  // Two round trips: the second one's loop pass read the clock after the call.
  void Drain() {
    for (int round = 0; round < 2; ++round) {
      const int target = m_handled + 1;
      PostEvent(1, 0, nullptr);
      WaitUntil([&] { return m_handled >= target; });
    }
  }
  // Deletes the probe on the manager's thread.
  static void End(CProbe* probe) {
    probe->PostEvent(kEnd, 0, nullptr);
    WaitUntil([&] { return g_probeEnded.load(); });
  }
  ~CProbe() override { g_probeEnded = true; }

  static std::atomic<bool> g_probeEnded;

 private:
  static const int kEnd = 2;
  static void WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::atomic<int> m_handled{0};
};
std::atomic<bool> CProbe::g_probeEnded{false};

// A running factory reactor and a factory whose manager runs on a manual
// clock.
class PTOPUdpSessionFactoryTest : public ::testing::Test {
 protected:
  PTOPUdpSessionFactoryTest() { reactor.Create(); }
  ~PTOPUdpSessionFactoryTest() override {
    StopAll();
    delete factory;
  }

  void Make(int wanted) {
    factory = new CTestFactory(&reactor, wanted, &clock);
    CProbe::g_probeEnded = false;
    probe = new CProbe(factory->GetConnecterManager());
  }
  // The factory's reactor first, so that the manager's hand-overs cannot
  // wait for it, then the factory.
  void StopAll() {
    if (probe != nullptr) {
      CProbe::End(probe);
      probe = nullptr;
    }
    if (reactorRunning) {
      reactor.Stop(0);
      reactor.Join();
      reactorRunning = false;
    }
    if (factory != nullptr) {
      factory->Stop();
    }
  }
  // The client side's address as a front learns it from the greeting.
  sockaddr_in Greeted(CUdpLoopbackPeer* front) {
    sockaddr_in client{};
    EXPECT_EQ(front->Receive(&client), "hello");
    return client;
  }
  // An empty datagram is a read error for the session it reaches.
  void Lose(CUdpLoopbackPeer* front, const sockaddr_in& client) { front->SendTo(client, ""); }
  void After(int ms) {
    clock.AdvanceMs(ms);
    probe->Drain();
  }

  CManualClock clock;
  CSelectReactor reactor;
  bool reactorRunning = true;
  CTestFactory* factory = nullptr;
  CProbe* probe = nullptr;
};

}  // namespace

TEST_F(PTOPUdpSessionFactoryTest, SessionSoonAfterStartAndRetryOneSecondAfterALoss) {
  CUdpLoopbackPeer front;
  Make(1);
  factory->RegisterConnecter(front.Location().c_str());
  factory->Start();
  EXPECT_EQ(factory->WaitLog(1), (std::vector<std::string>{"session from front"}));
  EXPECT_EQ(factory->GetSessionCount(), 1);
  const sockaddr_in client = Greeted(&front);

  After(5000);  // the front's timer is off: no second channel
  EXPECT_EQ(factory->Log().size(), 1u);

  Lose(&front, client);
  EXPECT_EQ(factory->WaitLog(2).back(), "lost 4097");
  probe->Drain();
  EXPECT_EQ(factory->GetSessionCount(), 0);
  After(999);
  EXPECT_EQ(factory->Log().size(), 2u);
  After(1);
  EXPECT_EQ(factory->WaitLog(3).back(), "session from front");
  Greeted(&front);
}

TEST_F(PTOPUdpSessionFactoryTest, AnotherFrontTakesOverAtOnce) {
  CUdpLoopbackPeer first;
  CUdpLoopbackPeer second;
  Make(1);
  factory->RegisterConnecter(first.Location().c_str());
  factory->RegisterConnecter(second.Location().c_str());
  factory->Start();
  factory->WaitLog(1);
  const sockaddr_in client = Greeted(&first);
  probe->Drain();

  Lose(&first, client);
  // No clock moves: only a front without a channel can have made it.
  EXPECT_EQ(factory->WaitLog(3),
            (std::vector<std::string>{"session from front", "lost 4097", "session from front"}));
  Greeted(&second);
  EXPECT_EQ(factory->GetSessionCount(), 1);
}

TEST_F(PTOPUdpSessionFactoryTest, DisabledConnectingStopsTheRetries) {
  CUdpLoopbackPeer front;
  Make(1);
  factory->RegisterConnecter(front.Location().c_str());
  factory->Start();
  factory->WaitLog(1);
  const sockaddr_in client = Greeted(&front);
  factory->EnableConnecter(false);
  Lose(&front, client);
  factory->WaitLog(2);
  probe->Drain();
  After(1000);
  After(5000);
  EXPECT_EQ(factory->Log().size(), 2u);

  factory->EnableConnecter(true);  // the front without a channel tries at once
  EXPECT_EQ(factory->WaitLog(3).back(), "session from front");
}

TEST_F(PTOPUdpSessionFactoryTest, StopDisconnectsEverySession) {
  CUdpLoopbackPeer first;
  CUdpLoopbackPeer second;
  Make(2);
  factory->RegisterConnecter(first.Location().c_str());
  factory->RegisterConnecter(second.Location().c_str());
  factory->Start();
  factory->WaitLog(2);
  StopAll();
  EXPECT_EQ(factory->Log(), (std::vector<std::string>{"session from front", "session from front",
                                                      "lost 0", "lost 0"}));
  EXPECT_EQ(factory->GetSessionCount(), 0);
}

namespace {

// A port on 127.0.0.1 that nothing is bound to (just now).
int FreeUdpPort() {
  CUdpLoopbackPeer probe;
  return probe.Port();
}

}  // namespace

TEST(PTOPUdpSessionListenerTest, ChannelsBeyondTheWantedNumberAreClosed) {
  const int port = FreeUdpPort();
  CUdpLoopbackPeer x;
  CUdpLoopbackPeer y;
  ChildResult child = RunInChild([&] {
    CSelectReactor reactor;
    reactor.Create();
    CTestFactory factory(&reactor, 1, nullptr);
    factory.RegisterListener(("udpp://127.0.0.1:" + std::to_string(port)).c_str());
    factory.Start();
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    x.SendTo(server, "x1");
    if (factory.WaitLog(2).size() != 2 || x.Receive() != "hello") _exit(2);
    // Each of y's datagrams gets a channel that is closed at once, and the
    // datagram goes with it: x's next one comes through behind them.
    y.SendTo(server, "y1");
    y.SendTo(server, "y2");
    x.SendTo(server, "x2");
    factory.WaitLog(3);
    reactor.Stop(0);
    reactor.Join();
    factory.Stop();
    if (factory.Log() !=
        std::vector<std::string>{"session from listener", "got x1", "got x2", "lost 0"}) {
      _exit(3);
    }
  });
  const std::string keyX = "127.0.0.1:" + std::to_string(x.Port());
  const std::string keyY = "127.0.0.1:" + std::to_string(y.Port());
  EXPECT_EQ(child.exitStatus, 0) << child.out;
  EXPECT_EQ(child.out, "create peer-to-peer channel ok " + keyX + "\n" +
                           "create peer-to-peer channel ok " + keyY + "\n" +
                           "remove peer-to-peer channel ok " + keyY + "\n" +
                           "create peer-to-peer channel ok " + keyY + "\n" +
                           "remove peer-to-peer channel ok " + keyY + "\n");
}

namespace {

// The fronts on a reactor that the test steps, with a factory whose own
// reactor is not running (so its events are handled on the caller's thread).
class PTOPUdpSessionConnecterTest : public ::testing::Test {
 protected:
  ~PTOPUdpSessionConnecterTest() override {
    delete connecter;
    factory.Stop();
  }
  CManualClock clock;
  CSelectReactor factoryReactor;
  CTestFactory factory{&factoryReactor, 1, nullptr};
  CStepReactor fronts{&clock};
  CUdpLoopbackPeer front;
  CPTOPUdpSessionConnecter* connecter =
      new CPTOPUdpSessionConnecter(&fronts, &factory, front.Location().c_str());
};

}  // namespace

TEST_F(PTOPUdpSessionConnecterTest, ALostChannelIsKnownByItsIdentity) {
  connecter->CheckChannel(nullptr, 0);
  CChannel* channel = connecter->GetChannel();
  ASSERT_NE(channel, nullptr);
  ASSERT_EQ(factory.GetSessionCount(), 1);
  const unsigned int identity = connecter->GetChannelIdentity();
  EXPECT_NE(identity, 0u);
  // A later channel at the same address has another identity.
  connecter->CheckChannel(channel, identity + 1);
  EXPECT_EQ(connecter->GetChannel(), channel);
  connecter->CheckChannel(channel, identity);
  EXPECT_EQ(connecter->GetChannel(), nullptr);
  // The session still stands: the retry finds nothing wanted and stops.
  clock.AdvanceMs(1000);
  fronts.Step();
  EXPECT_EQ(connecter->GetChannel(), nullptr);
  EXPECT_EQ(factory.Log(), (std::vector<std::string>{"session from front"}));
}

TEST_F(PTOPUdpSessionConnecterTest, AChannelNoSessionTookIsClosedAndRetried) {
  factory.refuse = true;
  connecter->CheckChannel(nullptr, 0);
  EXPECT_EQ(connecter->GetChannel(), nullptr);
  EXPECT_EQ(factory.Log(), (std::vector<std::string>{"refused"}));
  factory.refuse = false;
  clock.AdvanceMs(1000);
  fronts.Step();
  EXPECT_NE(connecter->GetChannel(), nullptr);
  EXPECT_EQ(factory.Log().back(), "session from front");
}
