/*
 * Tests a session factory that first asks a name server for fronts, sending it the user
 * information if registered. It turns the stream entries of the reply into its new front list and
 * goes back to the name server after repeated failures. Group builds reply bytes, Send writes a
 * slice of them, and ReadToEnd drains what the factory wrote until it closes. CNameServerSetup
 * wires one listening name server, with or without user information, into a fixture. Time moves
 * only through the fixture's clock, so each test advances reconnect and exchange intervals by hand
 * and settles reactor passes before checking that nothing has happened yet.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "nameserver/NsSessionFactory.h"
#include "support/ChildProcess.h"
#include "support/RecordingFactory.h"
#include "support/SocksPeers.h"
#include "support/SourceLine.h"
#include "tcpnetwork/LoopbackPeer.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Records every front handed to RegisterFront, then forwards it to RegisterConnecter, so tests can
// compare the fronts a reply produced while the factory still connects to them.
class CNsTestFactory : public TRecordingFactory<CNsSessionFactory> {
 public:
  using TRecordingFactory::TRecordingFactory;
  void RegisterFront(const char* location) override {
    {
      // The lock covers only the push, because the record's list is shared with the test thread
      // that polls it; RegisterConnecter runs after the lock is released.
      std::lock_guard<std::mutex> guard(m_record->mutex);
      m_record->fronts.push_back(location);
    }
    RegisterConnecter(location);
  }
};

using CNsFixture = TFactoryFixture<CNsTestFactory>;

// The 28-byte user information: broker, user, login mode.
const Bytes kUserInfo = [] {
  // Zero-filled, with "8888" at offset 0, "trader01" at offset 11 and '1' in the last byte, 27;
  // every other byte stays zero.
  Bytes info(28, 0);
  memcpy(info.data(), "8888", 4);
  memcpy(info.data() + 11, "trader01", 8);
  info[27] = '1';
  return info;
}();

// The listener is destroyed on return, leaving a port number the tests use as one that refuses
// connections.
int ClosedPort() {
  LoopbackListener unused(AF_INET, false);
  return unused.port;
}

std::string TcpFront(int port) { return LocationOf("tcp", "127.0.0.1", port); }

// A group of IPv4 entries on 127.0.0.1, ports little-endian.
Bytes Group(signed char type, const std::vector<int>& ports) {
  // Header is the type byte, then the entry count as one byte; each entry adds 6 bytes, so
  // Group(1, {a, b}) is 2 + 2 * 6 = 14 bytes.
  Bytes group = {static_cast<unsigned char>(type), static_cast<unsigned char>(ports.size())};
  for (int port : ports) {
    // Four address bytes, then the port low byte first: port 0x1F90 becomes 0x90, 0x1F.
    Bytes entry = {127,
                   0,
                   0,
                   1,
                   static_cast<unsigned char>(port & 0xff),
                   static_cast<unsigned char>(port >> 8)};
    group.insert(group.end(), entry.begin(), entry.end());
  }
  return group;
}

// Writes bytes [from, to) in one write and asserts all of it went out; to is clamped to the size,
// so the npos default means "to the end".
void Send(int fd, const Bytes& bytes, size_t from = 0, size_t to = std::string::npos) {
  to = std::min(to, bytes.size());
  ASSERT_EQ(write(fd, bytes.data() + from, to - from), static_cast<ssize_t>(to - from));
}

// Reads what the factory sent until it closes; returns the bytes.
Bytes ReadToEnd(int fd) {
  Bytes received;
  unsigned char buffer[256];
  // Each wait allows 5000 ms; the loop ends on a timeout, end of file or a read error, returning
  // whatever arrived before.
  while (WaitFor(fd, POLLIN, 5000)) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      break;
    }
    received.insert(received.end(), buffer, buffer + n);
  }
  return received;
}

// A fixture whose factory knows one name server and the user information.
struct CNameServerSetup {
  // Both members are built before this body runs, so the listener's port is ready; the user
  // information is registered before the name server when wanted.
  explicit CNameServerSetup(bool userInfo = true) {
    if (userInfo) {
      fixture.factory.RegisterLirnUserInfo(reinterpret_cast<const char*>(kUserInfo.data()),
                                           static_cast<int>(kUserInfo.size()));
    }
    fixture.factory.RegisterNameServer(TcpFront(nameServer.port).c_str());
  }
  // Declared before fixture, so the listener outlives the factory when both are destroyed in
  // reverse order.
  LoopbackListener nameServer{AF_INET};
  CNsFixture fixture;
};

TEST(NsSessionFactoryTest, UserInformationLongerThan64BytesStops) {
  const std::string file = "src/nameserver/NsSessionFactory.cpp";
  // The expected line number is looked up in the source by its message text, so the test follows
  // edits to that file.
  int line = SourceLineOf(file, "user information length out of range");
  char info[65] = {};
  CSelectReactor reactor;  // not started: no thread to fork past
  TFactoryRecord record;
  CNsTestFactory factory(&reactor, nullptr, &record);
  // 64 bytes is accepted in this process; only the 65-byte call is run in a child, because it
  // aborts.
  factory.RegisterLirnUserInfo(info, 64);
  ChildResult r = RunInChild([&] { factory.RegisterLirnUserInfo(info, 65); });
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.signal, SIGABRT);
  // The child's output must be exactly the DesignError text with the looked-up line and the file
  // path, followed by a newline.
  EXPECT_EQ(r.out, "DesignError:user information length out of range in line " +
                       std::to_string(line) + " of file " + file + "\n");
}

TEST(NsSessionFactoryTest, ReplyReplacesTheFrontsAndAFrontAttemptFollowsAtOnce) {
  LoopbackListener earlier(AF_INET);
  LoopbackListener front(AF_INET);
  int closed = ClosedPort();
  CNameServerSetup setup;
  // A front registered before Start, which the reply is expected to replace rather than extend.
  setup.fixture.factory.RegisterConnecter(TcpFront(earlier.port).c_str());
  setup.fixture.factory.Start();
  int ns = AcceptOne(setup.nameServer.fd);
  ASSERT_GE(ns, 0);
  // One listening front and one refusing port, in that order; the recorded fronts must keep this
  // order.
  Bytes reply = Group(1, {front.port, closed});
  Send(ns, reply);
  // The factory writes exactly the 28 bytes of user information and closes once it has the reply.
  EXPECT_EQ(ReadToEnd(ns), kUserInfo) << "sent the user information, then closed";
  close(ns);
  EXPECT_EQ(setup.fixture.record.Fronts(),
            (std::vector<std::string>{TcpFront(front.port), TcpFront(closed)}));
  // The factory's clock stands still: the attempt comes at once.
  int accepted = AcceptOne(front.fd);
  ASSERT_GE(accepted, 0);
  ASSERT_TRUE(WaitUntil([&] { return setup.fixture.factory.GetSessionCount() == 1; }));
  EXPECT_FALSE(setup.fixture.factory.IsNameServerMode());
  // The end of the name-server exchange counts as one failure even though the front then connects.
  EXPECT_EQ(setup.fixture.factory.GetFailureCount(), 1);
  // A zero-timeout poll on the earlier front's listener shows that no connection is pending there.
  EXPECT_FALSE(WaitFor(earlier.fd, POLLIN, 0)) << "an earlier front was still tried";
  close(accepted);
}

TEST(NsSessionFactoryTest, NameServerBehindAProxyGivesFrontsBehindTheSameProxy) {
  SocksProxy proxy;
  std::string failure = proxy.StartMicrosocks("user", "secret");
  ASSERT_TRUE(failure.empty()) << failure;
  LoopbackListener nameServer(AF_INET);
  LoopbackListener front(AF_INET);
  // The proxy part, with its credentials, is expected to reappear unchanged on every front the
  // reply yields.
  const std::string through = "/user:secret@127.0.0.1:" + std::to_string(proxy.port());
  CNsFixture fixture;
  fixture.factory.RegisterNameServer(
      ("socks5://127.0.0.1:" + std::to_string(nameServer.port) + through).c_str());
  fixture.factory.Start();
  int ns = AcceptOne(nameServer.fd);
  ASSERT_GE(ns, 0);
  Send(ns, Group(2, {front.port}));  // a TLS front, reached through the proxy
  // No user information was registered here, so the factory sends nothing before closing.
  EXPECT_TRUE(ReadToEnd(ns).empty());
  close(ns);
  // The front keeps the name server's socks5 scheme and proxy suffix, with only its port taken
  // from the reply.
  EXPECT_EQ(fixture.record.Fronts(),
            std::vector<std::string>{"socks5://127.0.0.1:" + std::to_string(front.port) + through});
  int accepted = AcceptOne(front.fd);
  ASSERT_GE(accepted, 0);
  ASSERT_TRUE(WaitUntil([&] { return fixture.factory.GetSessionCount() == 1; }));
  close(accepted);
}

TEST(NsSessionFactoryTest, ReplySplitAcrossReadsGivesTheSameFronts) {
  // Two refusing ports, so neither front holds a session while the reply is checked.
  const Bytes reply = Group(1, {ClosedPort(), ClosedPort()});
  // Cuts fall inside the header (1), at its end (2), and inside the first (5), second (9) and last
  // (13) entry of the 14-byte reply.
  for (size_t cut : {1u, 2u, 5u, 9u, 13u}) {
    CNameServerSetup setup(false);
    setup.fixture.factory.Start();
    int ns = AcceptOne(setup.nameServer.fd);
    ASSERT_GE(ns, 0);
    Send(ns, reply, 0, cut);
    // The header takes 2 bytes and each entry 6, e.g. cut 9 gives (9 - 2) / 6 = 1 front registered
    // before the rest arrives.
    size_t whole = cut < 2 ? 0 : (cut - 2) / 6;  // entries whole in the first piece
    ASSERT_TRUE(WaitUntil([&] { return setup.fixture.record.Fronts().size() == whole; }));
    ASSERT_TRUE(setup.fixture.reactor.SettlePasses());
    // A partial reply leaves the factory talking to the name server.
    EXPECT_TRUE(setup.fixture.factory.IsNameServerMode()) << cut;
    Send(ns, reply, cut);
    EXPECT_TRUE(ReadToEnd(ns).empty());
    close(ns);
    std::vector<std::string> expected;
    for (size_t i = 0; i < 2; ++i) {
      // Decodes the little-endian port of entry i back from the reply bytes.
      int port = reply[2 + 6 * i + 4] | (reply[2 + 6 * i + 5] << 8);
      expected.push_back(TcpFront(port));
    }
    EXPECT_EQ(setup.fixture.record.Fronts(), expected) << cut;
  }
}

TEST(NsSessionFactoryTest, LongReplyWithUdpEntriesIsReadWholeAndOnlyStreamFrontsKept) {
  LoopbackListener front(AF_INET);
  Bytes reply;
  for (int group = 0; group < 6; ++group) {
    // Each UDP group is 2 + 127 * 6 = 764 bytes, so six make 4584; with the 8-byte TCP group the
    // reply is 4592 bytes.
    Bytes udp = Group(0, std::vector<int>(127, 9));
    reply.insert(reply.end(), udp.begin(), udp.end());
  }
  Bytes tcp = Group(1, {front.port});
  reply.insert(reply.end(), tcp.begin(), tcp.end());
  // Confirms the reply exceeds 4096 bytes plus the 18 bytes given, so it cannot arrive in a single
  // 4096-byte piece.
  ASSERT_GT(reply.size(), 4096u + 18u);
  CNameServerSetup setup(false);
  setup.fixture.factory.Start();
  int ns = AcceptOne(setup.nameServer.fd);
  ASSERT_GE(ns, 0);
  Send(ns, reply);
  EXPECT_TRUE(ReadToEnd(ns).empty());
  close(ns);
  // Only the type-1 entry becomes a front; the 762 UDP entries are read and dropped.
  EXPECT_EQ(setup.fixture.record.Fronts(), std::vector<std::string>{TcpFront(front.port)});
  int accepted = AcceptOne(front.fd);
  EXPECT_GE(accepted, 0);
  close(accepted);
}

TEST(NsSessionFactoryTest, EveryThirdFailedAttemptGoesBackToTheNameServer) {
  CNameServerSetup setup;
  setup.fixture.factory.Start();
  int ns = AcceptOne(setup.nameServer.fd);
  ASSERT_GE(ns, 0);
  Send(ns, Group(1, {ClosedPort()}));
  ReadToEnd(ns);
  close(ns);
  // The exchange's end counts 1; the front attempt at once fails: 2.
  ASSERT_TRUE(WaitUntil([&] { return setup.fixture.factory.GetFailureCount() == 2; }));
  // The exchange's end raises the failure count but is not recorded as a failed attempt; only the
  // refused front is.
  EXPECT_EQ(setup.fixture.record.Count(FACTORY_ATTEMPT_FAILED), 1u);
  ASSERT_TRUE(setup.fixture.reactor.SettlePasses());
  // At two failures the factory stays with the fronts, so no connection reaches the name server.
  EXPECT_FALSE(WaitFor(setup.nameServer.fd, POLLIN, 0));
  // 5 seconds later the next attempt fails: 3, back to the name server.
  setup.fixture.clock.AdvanceMs(kReconnectIntervalMs);
  int again = AcceptOne(setup.nameServer.fd);
  ASSERT_GE(again, 0);
  // The third failure switches back to the name server.
  EXPECT_EQ(setup.fixture.factory.GetFailureCount(), 3);
  EXPECT_TRUE(setup.fixture.factory.IsNameServerMode());
  close(again);
}

// Session losses count like failed attempts: one for the exchange's end and one per closed session
// bring the count to 3.
TEST(NsSessionFactoryTest, EveryThirdLostSessionGoesBackToTheNameServer) {
  LoopbackListener front(AF_INET);
  CNameServerSetup setup;
  setup.fixture.factory.Start();
  int ns = AcceptOne(setup.nameServer.fd);
  ASSERT_GE(ns, 0);
  Send(ns, Group(1, {front.port}));
  ReadToEnd(ns);
  close(ns);
  // Count 1 at the exchange's end, then 2 and 3 with two losses.
  for (int loss = 0; loss < 2; ++loss) {
    int accepted = AcceptOne(front.fd);
    ASSERT_GE(accepted, 0) << loss;
    ASSERT_TRUE(WaitUntil([&] { return setup.fixture.factory.GetSessionCount() == 1; }));
    EXPECT_FALSE(WaitFor(setup.nameServer.fd, POLLIN, 0));
    close(accepted);
    // After the first loss the count is 2, after the second 3.
    ASSERT_TRUE(WaitUntil([&] { return setup.fixture.factory.GetFailureCount() == loss + 2; }));
  }
  int again = AcceptOne(setup.nameServer.fd);
  ASSERT_GE(again, 0);
  // Every front attempt connected, so no failed attempt was recorded even though the count reached
  // 3.
  EXPECT_EQ(setup.fixture.record.Count(FACTORY_ATTEMPT_FAILED), 0u);
  close(again);
}

TEST(NsSessionFactoryTest, RefusingNameServersAreTriedOneRoundAtOnceThenOneRoundEveryFiveSeconds) {
  // A round is one failed attempt per registered name server.
  for (size_t nameServers : {1u, 3u}) {
    SCOPED_TRACE(nameServers);
    CNsFixture fixture;
    for (size_t i = 0; i < nameServers; ++i) {
      fixture.factory.RegisterNameServer(TcpFront(ClosedPort()).c_str());
    }
    fixture.factory.Start();
    auto attempts = [&] { return fixture.record.Count(FACTORY_ATTEMPT_FAILED); };
    for (size_t round = 1; round <= 3; ++round) {
      // With three name servers a round adds three failures: 3, 6, then 9.
      const size_t expected = round * nameServers;
      ASSERT_TRUE(WaitUntil([&] { return attempts() >= expected; })) << "round " << round;
      // One millisecond short of the interval, plus a 200 ms wait, shows that no early attempt
      // happens; the final millisecond then starts the next round.
      fixture.clock.AdvanceMs(kReconnectIntervalMs - 1);
      ASSERT_TRUE(fixture.reactor.SettlePasses());
      EXPECT_FALSE(WaitUntil([&] { return attempts() > expected; }, 200))
          << "round " << round << ": " << attempts() << " attempts before the interval ended";
      ASSERT_EQ(attempts(), expected);
      fixture.clock.AdvanceMs(1);
    }
    EXPECT_TRUE(fixture.factory.IsNameServerMode());
  }
}

TEST(NsSessionFactoryTest, NameServerWithoutReplyIsLeftAfterThreeSecondsAndTriedAgain) {
  for (bool closes : {false, true}) {
    CNameServerSetup setup;
    setup.fixture.factory.Start();
    int ns = AcceptOne(setup.nameServer.fd);
    ASSERT_GE(ns, 0);
    // The user information comes with the start of the exchange's timer.
    Bytes info(kUserInfo.size());
    ASSERT_TRUE(WaitFor(ns, POLLIN, 5000));
    ASSERT_EQ(read(ns, info.data(), info.size()), static_cast<ssize_t>(info.size()));
    // Closing the name server's side does not end the wait early; the factory still reconnects
    // only when the timeout expires.
    if (closes) {
      close(ns);
    }
    setup.fixture.clock.AdvanceMs(kNsExchangeTimeoutMs - 1);
    ASSERT_TRUE(setup.fixture.reactor.SettlePasses());
    EXPECT_FALSE(WaitFor(setup.nameServer.fd, POLLIN, 0)) << closes;
    setup.fixture.clock.AdvanceMs(1);
    int again = AcceptOne(setup.nameServer.fd);
    ASSERT_GE(again, 0) << closes;
    if (!closes) {
      // Empty and closed means the factory dropped the silent connection when the timeout expired.
      EXPECT_TRUE(ReadToEnd(ns).empty()) << "the silent name server was not left";
      close(ns);
    }
    EXPECT_TRUE(setup.fixture.factory.IsNameServerMode());
    // A timed-out exchange registers no fronts.
    EXPECT_TRUE(setup.fixture.record.Fronts().empty());
    close(again);
  }
}

}  // namespace
