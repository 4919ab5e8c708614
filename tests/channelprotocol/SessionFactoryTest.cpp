/*
 * Tests CSessionFactory running on a reactor thread whose clock the test moves by hand, and then
 * CConnecterManager on its own. The factory either connects to fronts registered in priority
 * groups or accepts on a listening port. CTestFactory's CreateSession and HandleEvent run on the
 * reactor thread and write what they see into TRecord under its mutex, so the test thread can read
 * it. Event texts reach a capturing probe logger that TFixture installs. Retries are triggered by
 * advancing the manual clock by kSessionFactoryRetryMs. Each test calls Run before Start, and
 * TFixture's destructor stops the factory before the reactor.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "channelprotocol/ConnecterManager.h"
#include "channelprotocol/SessionConnecter.h"
#include "channelprotocol/SessionFactory.h"
#include "channelprotocol/SessionFactoryEvents.h"
#include "network/ServiceName.h"
#include "support/CaptureProbeLogger.h"
#include "support/ChildProcess.h"
#include "support/SourceLine.h"
#include "support/RecordingFactory.h"
#include "tcpnetwork/LoopbackPeer.h"
#include "utility/EventMonitor.h"
#include "utility/ParameterMap.h"

namespace {

std::string TcpFront(int port) { return LocationOf("tcp", "127.0.0.1", port); }

// A loopback port on which nothing listens: connects are refused at once.
int ClosedPort() {
  // The port is taken from a listener that is gone once this function returns, which leaves a
  // loopback port with nothing behind it.
  LoopbackListener unused(AF_INET, false);
  return unused.port;
}

class CInfoLevel : public CParameterMap {
 public:
  const char* getConfig(const char* name, int* /*index*/) override {
    // Only LogLevel gets a value, "info", so the factory's info-level events are logged; every
    // other name gets an empty string.
    return std::string(name) == "LogLevel" ? "info" : "";
  }
};

// What the factory saw, readable from the test's thread.
struct TRecord {
  // Guards every field below. CreateSession and HandleEvent write them on the reactor thread,
  // while the accessors read them on the test thread.
  std::mutex mutex;
  std::vector<unsigned int> marks;     // of each session made
  std::vector<unsigned int> sessions;  // their ids
  int retries = 0;                     // events 0x41904
  int refuse = 0;                      // sessions still to refuse

  int Retries() {
    std::lock_guard<std::mutex> hold(mutex);
    return retries;
  }
  std::vector<unsigned int> Marks() {
    std::lock_guard<std::mutex> hold(mutex);
    return marks;
  }
  unsigned int Session(size_t i) {
    std::lock_guard<std::mutex> hold(mutex);
    return sessions.at(i);
  }
};

class CTestFactory : public CSessionFactory {
 public:
  CTestFactory(CReactor* reactor, int wanted, TRecord* record)
      : CSessionFactory(reactor, wanted), m_record(record) {}
  ~CTestFactory() override { Stop(); }

  CSession* CreateSession(CChannel* channel, unsigned int mark) override {
    std::lock_guard<std::mutex> hold(m_record->mutex);
    // While refuse is above zero, a null session is returned; the refused-channel test shows the
    // factory then closes that channel and tries the front again.
    if (m_record->refuse > 0) {
      --m_record->refuse;
      return nullptr;
    }
    CSession* session = new CSession(GetReactor(), channel, 4096);
    // mark is the value the front was registered with, or 0 for a sync connect, as
    // SyncConnectMakesASessionOrNone shows.
    m_record->marks.push_back(mark);
    m_record->sessions.push_back(session->GetSessionID());
    return session;
  }
  int HandleEvent(int eventId, unsigned int value, void* pointer) override {
    // Only retry events are counted, and every event is still passed on so the factory's own
    // handling runs.
    if (eventId == SESSION_FACTORY_EVENT_RETRY) {
      std::lock_guard<std::mutex> hold(m_record->mutex);
      ++m_record->retries;
    }
    return CSessionFactory::HandleEvent(eventId, value, pointer);
  }

 private:
  TRecord* m_record;
};

// The factory on a reactor thread whose clock the test moves; events of
// level 5 reach a capturing probe logger. Run() starts the reactor thread.
struct TFixture {
  explicit TFixture(int wanted = 1) : reactor(&clock), factory(&reactor, wanted, &record) {
    CInfoLevel info;
    CMonitorIndex::init(nullptr, &info);
    CMonitorIndex::setProbeLogger(&events);
    // The monitor is set up from CInfoLevel and events go to the capturing logger before any test
    // registers fronts or runs the reactor.
    factory.SetConnectMode(false);
  }
  ~TFixture() {
    // The factory stops while the reactor thread still runs, then the thread is stopped and
    // joined. The logger is unhooked last, so no late event reaches events as it is destroyed.
    factory.Stop();
    reactor.Stop(0);
    reactor.Join();
    CMonitorIndex::setProbeLogger(nullptr);
  }
  void Run() { reactor.Create(); }
  // The event texts so far.
  std::vector<std::string> Events() { return events.ValuesOf("event"); }
  bool WaitEvents(size_t count) {
    return WaitUntil([&] { return Events().size() >= count; });
  }
  std::string SessionText(size_t i, const char* state) {
    char text[128];
    snprintf(text, sizeof text, "Connect 5 Session 0x%08x %s", record.Session(i), state);
    return text;
  }

  CManualClock clock;
  CCountingReactor reactor;
  TRecord record;
  CCaptureProbeLogger events;
  // Declared last, so it is built after the reactor, record and logger it uses and destroyed
  // before them.
  CTestFactory factory;
};

std::string ConnectText(int port, bool ok) {
  return "Connect 5 Connect to 127.0.0.1:" + std::to_string(port) + (ok ? "" : " Error");
}

TEST(SessionFactoryTest, GroupsAreTriedInPriorityOrderUntilTheFirstSuccess) {
  int a = ClosedPort();
  int b = ClosedPort();
  LoopbackListener c(AF_INET);
  LoopbackListener later(AF_INET);
  TFixture fixture;
  // Registered out of order: the priorities decide.
  fixture.factory.RegisterConnecter(TcpFront(later.port).c_str(), 3, 40);
  fixture.factory.RegisterConnecter(TcpFront(c.port).c_str(), 2, 30);
  fixture.factory.RegisterConnecter(TcpFront(a).c_str(), 1, 10);
  fixture.factory.RegisterConnecter(TcpFront(b).c_str(), 1, 20);
  fixture.Run();
  // Group 1's two refused fronts fail, then group 2's front c succeeds. Group 3 is never tried
  // because one session is wanted and one exists.
  fixture.factory.Start();
  ASSERT_TRUE(fixture.WaitEvents(4));
  ASSERT_TRUE(fixture.reactor.SettlePasses());
  std::vector<std::string> events = fixture.Events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0], ConnectText(a, false));
  EXPECT_EQ(events[1], ConnectText(b, false));
  EXPECT_EQ(events[2], ConnectText(c.port, true));
  EXPECT_EQ(events[3], fixture.SessionText(0, "Connected, IP=127.0.0.1"));
  EXPECT_EQ(fixture.record.Marks(), std::vector<unsigned int>{30});
  EXPECT_EQ(fixture.factory.GetSessionCount(), 1);
  // The front in group 3 sees no connect within 100 ms.
  EXPECT_FALSE(WaitFor(later.fd, POLLIN, 100)) << "the cycle went on after the wanted session";
  EXPECT_EQ(fixture.record.Retries(), 0);
}

TEST(SessionFactoryTest, WithoutFrontsTheCycleEndsAtOnceAndRetriesEveryFiveSeconds) {
  TFixture fixture;
  fixture.Run();
  fixture.factory.Start();
  for (int cycle = 1; cycle <= 3; cycle++) {
    ASSERT_TRUE(WaitUntil([&] { return fixture.record.Retries() == cycle; }));
    // One millisecond short of the retry period, two settle passes still bring no new cycle; the
    // last millisecond then starts the next one.
    fixture.clock.AdvanceMs(kSessionFactoryRetryMs - 1);
    ASSERT_TRUE(fixture.reactor.SettlePasses());
    ASSERT_TRUE(fixture.reactor.SettlePasses());
    EXPECT_EQ(fixture.record.Retries(), cycle) << "retried too early";
    fixture.clock.AdvanceMs(1);
  }
}

TEST(SessionFactoryTest, AFailedCycleRetriesTheSameFrontsFiveSecondsLater) {
  int refused = ClosedPort();
  TFixture fixture;
  fixture.factory.RegisterConnecter(TcpFront(refused).c_str(), 1, 1);
  fixture.Run();
  fixture.factory.Start();
  // The single refused front gives one Error event and one retry. After a full retry period, a
  // second cycle tries the same front, making two events.
  ASSERT_TRUE(WaitUntil([&] { return fixture.record.Retries() == 1; }));
  EXPECT_EQ(fixture.Events(), std::vector<std::string>{ConnectText(refused, false)});
  fixture.clock.AdvanceMs(kSessionFactoryRetryMs);
  ASSERT_TRUE(WaitUntil([&] { return fixture.record.Retries() == 2; }));
  EXPECT_EQ(fixture.Events().size(), 2u);
}

TEST(SessionFactoryTest, ALostSessionIsRetriedFiveSecondsLater) {
  LoopbackListener front(AF_INET);
  TFixture fixture;
  fixture.factory.RegisterConnecter(TcpFront(front.port).c_str(), 1, 7);
  fixture.Run();
  fixture.factory.Start();
  int first = AcceptOne(front.fd);
  ASSERT_GE(first, 0);
  ASSERT_TRUE(WaitUntil([&] { return fixture.factory.GetSessionCount() == 1; }));
  close(first);  // the session reads the end and is lost
  // The peer's close ends the session, which gives three events in all: connect, connected and
  // disconnected, followed by one retry.
  ASSERT_TRUE(WaitUntil([&] { return fixture.record.Retries() == 1; }));
  ASSERT_TRUE(fixture.reactor.SettlePasses());
  EXPECT_EQ(fixture.factory.GetSessionCount(), 0);
  std::vector<std::string> events = fixture.Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].rfind(fixture.SessionText(0, "Disconnected, reason = [0x"), 0), 0u)
      << events[2];
  EXPECT_NE(events[2].find("], IP=127.0.0.1"), std::string::npos) << events[2];
  // The factory's clock stands still: no reconnect yet.
  EXPECT_FALSE(WaitFor(front.fd, POLLIN, 200));
  fixture.clock.AdvanceMs(kSessionFactoryRetryMs);
  int second = AcceptOne(front.fd);
  ASSERT_GE(second, 0);
  ASSERT_TRUE(WaitUntil([&] { return fixture.factory.GetSessionCount() == 1; }));
  // Both sessions come from the one front, so both carry its mark of 7.
  EXPECT_EQ(fixture.record.Marks(), (std::vector<unsigned int>{7, 7}));
  close(second);
}

TEST(SessionFactoryTest, ARefusedChannelIsClosedAndItsFrontTriedAgain) {
  LoopbackListener front(AF_INET);
  TFixture fixture;
  // The first CreateSession returns null; the peer then reads end of file, and the front is tried
  // again after the retry period.
  fixture.record.refuse = 1;
  fixture.factory.RegisterConnecter(TcpFront(front.port).c_str(), 1, 1);
  fixture.Run();
  fixture.factory.Start();
  int first = AcceptOne(front.fd);
  ASSERT_GE(first, 0);
  char byte;
  ASSERT_TRUE(WaitFor(first, POLLIN, 5000));
  EXPECT_EQ(read(first, &byte, 1), 0) << "the refused channel was closed";
  close(first);
  ASSERT_TRUE(WaitUntil([&] { return fixture.record.Retries() == 1; }));
  fixture.clock.AdvanceMs(kSessionFactoryRetryMs);
  int second = AcceptOne(front.fd);
  ASSERT_GE(second, 0);
  ASSERT_TRUE(WaitUntil([&] { return fixture.factory.GetSessionCount() == 1; }));
  close(second);
}

TEST(SessionFactoryTest, AListenerTakesOneMoreThanWantedAndClosesTheRest) {
  int port = ClosedPort();
  TFixture fixture;
  fixture.factory.RegisterListener(TcpFront(port).c_str(), 9);
  fixture.Run();
  int first = ConnectTo(AF_INET, port);
  // With one session wanted, the listener still takes a second channel; only the third is closed
  // at once.
  ASSERT_TRUE(WaitUntil([&] { return fixture.factory.GetSessionCount() == 1; }));
  int second = ConnectTo(AF_INET, port);
  ASSERT_TRUE(WaitUntil([&] { return fixture.factory.GetSessionCount() == 2; }));
  int third = ConnectTo(AF_INET, port);
  ASSERT_GE(third, 0);
  char byte;
  ASSERT_TRUE(WaitFor(third, POLLIN, 5000));
  EXPECT_EQ(read(third, &byte, 1), 0) << "the third channel was closed";
  EXPECT_EQ(fixture.factory.GetSessionCount(), 2);
  EXPECT_EQ(fixture.record.Marks(), (std::vector<unsigned int>{9, 9}));
  close(first);
  close(second);
  close(third);
}

TEST(SessionFactoryTest, ADisabledListenerClosesEveryChannel) {
  int port = ClosedPort();
  TFixture fixture;
  fixture.factory.RegisterListener(TcpFront(port).c_str(), 9);
  // Disabled before the reactor runs, the listener closes each accepted channel without creating a
  // session.
  fixture.factory.EnableListener(false);
  fixture.Run();
  int client = ConnectTo(AF_INET, port);
  ASSERT_GE(client, 0);
  char byte;
  ASSERT_TRUE(WaitFor(client, POLLIN, 5000));
  EXPECT_EQ(read(client, &byte, 1), 0);
  EXPECT_EQ(fixture.factory.GetSessionCount(), 0);
  close(client);
}

TEST(SessionFactoryTest, DisabledConnectingStartsNoCycle) {
  LoopbackListener front(AF_INET);
  TFixture fixture;
  fixture.factory.RegisterConnecter(TcpFront(front.port).c_str(), 1, 1);
  fixture.Run();
  fixture.factory.EnableConnecter(false);
  fixture.factory.Start();
  EXPECT_FALSE(WaitFor(front.fd, POLLIN, 200));
  // Connecting was disabled before Start; enabling it starts the cycle without calling Start
  // again.
  fixture.factory.EnableConnecter(true);
  int accepted = AcceptOne(front.fd);
  ASSERT_GE(accepted, 0);
  ASSERT_TRUE(WaitUntil([&] { return fixture.factory.GetSessionCount() == 1; }));
  close(accepted);
}

TEST(SessionFactoryTest, SyncConnectMakesASessionOrNone) {
  LoopbackListener front(AF_INET);
  TFixture fixture;
  fixture.Run();
  // A sync connect returns the session directly, registered with mark 0.
  CSession* session = fixture.factory.RegisterSyncConnecter(TcpFront(front.port).c_str());
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(fixture.factory.GetSessionCount(), 1);
  EXPECT_EQ(fixture.record.Marks(), std::vector<unsigned int>{0});
  // Neither a refused front nor this call with the front given twice adds a session, so the count
  // stays at 1.
  EXPECT_EQ(fixture.factory.RegisterSyncConnecter(TcpFront(ClosedPort()).c_str()), nullptr);
  EXPECT_EQ(fixture.factory.RegisterSyncConnecter(TcpFront(front.port).c_str(),
                                                  TcpFront(front.port).c_str()),
            nullptr);
  EXPECT_EQ(fixture.factory.GetSessionCount(), 1);
}

TEST(SessionFactoryTest, StopEndsEverySessionWithReasonZero) {
  LoopbackListener front(AF_INET);
  TFixture fixture;
  fixture.factory.RegisterConnecter(TcpFront(front.port).c_str(), 1, 1);
  fixture.Run();
  fixture.factory.Start();
  int accepted = AcceptOne(front.fd);
  ASSERT_GE(accepted, 0);
  ASSERT_TRUE(WaitUntil([&] { return fixture.factory.GetSessionCount() == 1; }));
  fixture.factory.Stop();
  // Stop is called from the test thread; by the time it returns there are no sessions, and the
  // last event carries reason 0x00000000.
  EXPECT_EQ(fixture.factory.GetSessionCount(), 0);
  EXPECT_EQ(fixture.Events().back(),
            fixture.SessionText(0, "Disconnected, reason = [0x00000000], IP=127.0.0.1"));
  close(accepted);
}

// The manager alone, on a reactor that never runs.
class CRetryCounter : public CEventHandler {
 public:
  using CEventHandler::CEventHandler;
  int HandleEvent(int eventId, unsigned int, void*) override {
    // Stands in for the factory as the manager's event target and counts only retry events.
    if (eventId == SESSION_FACTORY_EVENT_RETRY) ++retries;
    return 0;
  }
  int retries = 0;
};

std::vector<unsigned int> MarksOf(const std::vector<CSessionConnecter*>& fronts) {
  std::vector<unsigned int> marks;
  for (CSessionConnecter* front : fronts) marks.push_back(front->GetMark());
  return marks;
}

TEST(ConnecterManagerTest, RandomOrderRotatesEachGroupAndKeepsIt) {
  CSelectReactor reactor;
  CRetryCounter factory(&reactor);
  CConnecterManager manager(&reactor, &factory);
  for (unsigned int mark : {1u, 2u, 3u}) {
    manager.AppendConnecter(new CSessionConnecter("tcp://127.0.0.1:1", mark), 5);
  }
  // The loop finds a seed whose first rand() % 3 is 2. Reseeding with it makes the manager's first
  // draw turn the group by two.
  unsigned int seed = 1;
  for (;; seed++) {
    srand(seed);
    if (rand() % 3 == 2) break;
  }
  srand(seed);
  manager.RandomConnecters();  // A, B, C turned twice: B, C, A
  EXPECT_EQ(MarksOf(manager.GetConnecters(5)), (std::vector<unsigned int>{2, 3, 1}));
  // The test reads the sequence's second draw. It then reseeds and skips one draw, so the
  // manager's next RandomConnecters makes that same draw.
  int next = rand() % 3;
  srand(seed);
  rand();
  manager.RandomConnecters();  // the next turn starts from the kept order
  std::vector<unsigned int> expected{2, 3, 1};
  // Each turn moves the last mark to the front. For example, next = 1 turns {2, 3, 1} into {1, 2,
  // 3}.
  for (int i = 0; i < next; i++) {
    expected.insert(expected.begin(), expected.back());
    expected.pop_back();
  }
  EXPECT_EQ(MarksOf(manager.GetConnecters(5)), expected);
  // Group 6 was never registered, so it has no connecters.
  EXPECT_TRUE(manager.GetConnecters(6).empty());
}

TEST(ConnecterManagerTest, NoGroupEndsTheCycleAtOnce) {
  CSelectReactor reactor;
  CRetryCounter factory(&reactor);
  CConnecterManager manager(&reactor, &factory);
  // With no group at all, Connect(true) returns -1, sends exactly one retry event and leaves the
  // manager not connecting.
  EXPECT_EQ(manager.Connect(true), -1);
  EXPECT_EQ(factory.retries, 1);
  EXPECT_FALSE(manager.IsConnecting());
}

TEST(ConnecterManagerTest, ConnectedFrontsArePassedOver) {
  CSelectReactor reactor;
  CRetryCounter factory(&reactor);
  CConnecterManager manager(&reactor, &factory);
  manager.AppendConnecter(new CSessionConnecter("tcp://127.0.0.1:1", 1), 1);
  manager.AppendConnecter(new CSessionConnecter("tcp://127.0.0.1:2", 2), 1);
  manager.AppendConnecter(new CSessionConnecter("tcp://127.0.0.1:3", 3), 2);
  CChannel* fake = reinterpret_cast<CChannel*>(&factory);  // compared, never used
  EXPECT_EQ(manager.Connect(false), 0);
  manager.OnConnected(fake);  // front 1 holds a channel now
  // Each ConnectNext steps on through the work list. Past group 2 it returns -1 and sends the
  // cycle's only retry event.
  EXPECT_EQ(manager.ConnectNext(), 1);
  EXPECT_EQ(manager.ConnectNext(), 0);  // group 2, its first front
  EXPECT_EQ(manager.ConnectNext(), -1);
  EXPECT_EQ(factory.retries, 1);
  EXPECT_EQ(manager.Connect(false), 0);  // front 1 is left out of the work list
  EXPECT_EQ(manager.GetConnecters(1)[0]->GetChannel(), fake);
  // Disconnecting with the same channel pointer clears front 1's channel, so the next cycle
  // includes it again.
  manager.OnDiscconnected(fake);
  EXPECT_EQ(manager.GetConnecters(1)[0]->GetChannel(), nullptr);
}

TEST(ConnecterManagerTest, TryConnectStartsANonBlockingConnect) {
  LoopbackListener front(AF_INET);
  CSelectReactor reactor;
  CRetryCounter factory(&reactor);
  CConnecterManager manager(&reactor, &factory);
  CServiceName location(TcpFront(front.port).c_str());
  int descriptor = manager.Try_Connect(&location);
  // A descriptor above 2 is a new socket and not one of the standard streams. POLLOUT shows that
  // the non-blocking connect completed.
  ASSERT_GT(descriptor, 2);
  EXPECT_TRUE(WaitFor(descriptor, POLLOUT, 2000));
  int accepted = AcceptOne(front.fd);
  EXPECT_GE(accepted, 0);
  close(accepted);
  close(descriptor);
}

TEST(ConnecterManagerTest, TryConnectStopsWhenNoSocketCanBeMade) {
  // Runs in a child process because the file limit drops to zero and the failed socket ends the
  // process by a signal. The expected line number is read from the source file rather than written
  // into the test.
  ChildResult r = RunInChild([] {
    CSelectReactor reactor;
    CRetryCounter factory(&reactor);
    CConnecterManager manager(&reactor, &factory);
    CServiceName location("tcp://127.0.0.1:1");
    // No descriptor left for a socket.
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_NOFILE, &none);
    manager.Try_Connect(&location);
  });
  EXPECT_TRUE(r.signaled);
  const char* source = "src/channelprotocol/ConnecterManager.cpp";
  EXPECT_EQ(r.out, "DesignError:Can not create socket for tcp CClient in line " +
                       std::to_string(SourceLineOf(source, "Can not create socket")) +
                       " of file " + source + "\n");
  EXPECT_NE(r.err.find("Create Socket Failed"), std::string::npos);
}

}  // namespace
