// The multicast market-data receiver in a private network namespace with
// loopback and two veth pairs: the walk over the interfaces (which device
// holds the group membership is read from the kernel), readiness on the
// first datagram of the announced source, the source check, the filter
// decision, the reset on the loss of the trading session and the two
// stops. The receiver's clock is a manual one, so the walk's intervals are
// stepped exactly.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MulticastNetwork.h"
#include "RecordingSpi.h"
#include "TestUserApi.h"
#include "event/SelectReactor.h"
#include "network/StubChannel.h"
#include "support/ChildProcess.h"
#include "support/ManualClock.h"
#include "support/SourceLine.h"
#include "support/TempDirectory.h"
#include "userapi/MulticastMDUserApiImplBase.h"

using namespace mc_net;

namespace {

// A channel over a socket, only for its local address; closes it.
class CSocketChannel : public StubChannel {
 public:
  explicit CSocketChannel(int descriptor) : StubChannel(descriptor) {}
  ~CSocketChannel() override { close(GetDescriptor()); }
};

// A UDP socket bound to address (IPv4 or IPv6), port chosen by the system.
int BoundSocket(const std::string& address) {
  if (address.find(':') != std::string::npos) {
    const int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 local{};
    local.sin6_family = AF_INET6;
    inet_pton(AF_INET6, address.c_str(), &local.sin6_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    return fd;
  }
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, address.c_str(), &local.sin_addr);
  bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  return fd;
}

// Records the market-data callbacks and whether the market-data lock was
// held; an optional action runs inside the depth callback.
class CMarketDataSpi : public CRecordingSpi {
 public:
  void OnRtnDepthMarketData(kvq_vemi::CVorelQdxcDepthMarketDataField* record) override {
    const bool locked = api->IsMarketDataLocked();
    if (onDepth) onDepth(record);
    std::lock_guard<std::mutex> guard(mutex);
    depth.push_back(*record);
    allLocked = allLocked && locked;
  }
  void OnRtnForQuoteRsp(kvq_vemi::CVorelQdxcForQuoteRspField* record) override {
    const bool locked = api->IsMarketDataLocked();
    std::lock_guard<std::mutex> guard(mutex);
    forQuotes.push_back(record->ForQuoteSysID);
    allLocked = allLocked && locked;
  }
  std::vector<std::string> DepthInstruments() {
    std::lock_guard<std::mutex> guard(mutex);
    std::vector<std::string> out;
    for (const auto& d : depth) out.push_back(d.InstrumentID);
    return out;
  }
  bool HasForQuote(const std::string& sysId) {
    std::lock_guard<std::mutex> guard(mutex);
    return std::find(forQuotes.begin(), forQuotes.end(), sysId) != forQuotes.end();
  }

  CVorelQdxcUserApiImplBase* api = nullptr;
  std::function<void(kvq_vemi::CVorelQdxcDepthMarketDataField*)> onDepth;
  std::mutex mutex;
  std::vector<kvq_vemi::CVorelQdxcDepthMarketDataField> depth;
  std::vector<std::string> forQuotes;
  bool allLocked = true;
};

// A started receiver of a user API without a session, on a manual clock,
// inside the test network.
struct TReceiverWorld {
  // joinWaitMs, pauseMs: the walk's intervals (0: the defaults).
  explicit TReceiverWorld(int joinWaitMs = 0, int pauseMs = 0) {
    api = CTestUserApi::Create(dir.c_str());
    spi.api = api;
    api->RegisterSpi(&spi);
    receiver = new CMulticastMDUserApiImplBase(new CSelectReactor(&clock), api);
    if (joinWaitMs > 0) receiver->SetWalkIntervals(joinWaitMs, pauseMs);
    api->SetMulticastFilter(receiver);
    receiver->Init();
  }
  ~TReceiverWorld() {
    api->SetMulticastFilter(nullptr);
    receiver->Release();
    api->Release();
  }
  // Five passes of the receiver's loop: posted events handled, datagrams
  // already queued on the group socket read (one per pass).
  void Settle() {
    const long start = clock.reads.load();
    EXPECT_TRUE(WaitUntil([&] { return clock.reads.load() >= start + 10; }))
        << "the receiver's thread does not run";
  }
  void Tick(int ms) {
    clock.AdvanceMs(ms);
    Settle();
  }
  // A group notice of a trading session whose local address is local.
  void Notice(const std::string& local, const std::string& group = kGroup,
              const std::string& source = "10.0.0.5", int port = kGroupPort) {
    PostNotice(local, group, source, port);
    Settle();
  }
  // The notice alone, without waiting for the receiver's thread.
  void PostNotice(const std::string& local, const std::string& group = kGroup,
                  const std::string& source = "10.0.0.5", int port = kGroupPort) {
    CQDXMulticastGroupInfoField record;
    const std::string bytes = GroupRecord(group, port, source);
    memset(&record, 0, sizeof record);
    memcpy(record.GroupIP, bytes.data(), 33);
    record.GroupPort = port;
    memcpy(record.SourceIP, bytes.data() + 37, 33);
    CSocketChannel channel(BoundSocket(local));
    receiver->NotifyGroupStatus(&record, &channel);
  }
  // Sends the records and a for-quote marker that the filter passes, and
  // waits until the marker arrived: every record before it was handled.
  void SendAndMark(CGroupSender& sender, const std::vector<std::string>& records) {
    kvq_vemi::CVorelQdxcExchangeField marker{};
    strcpy(marker.ExchangeID, "MX");
    receiver->SubscribeMarketDataByExchange(&marker, 1);
    for (const std::string& r : records) ASSERT_TRUE(sender.Send(r));
    const std::string mark = "mark" + std::to_string(++marks);
    ASSERT_TRUE(sender.Send(ForQuoteRecord("MARK", "MX", mark)));
    ASSERT_TRUE(WaitUntil([&] { return spi.HasForQuote(mark); }, 5000))
        << "the marker was not delivered";
  }

  int marks = 0;
  CCountingClock clock;
  TempDirectory temp;
  const std::string dir = temp.path() + "/";
  CMarketDataSpi spi;
  CTestUserApi* api = nullptr;
  CMulticastMDUserApiImplBase* receiver = nullptr;
};


}  // namespace

TEST(MulticastMDReceiverTest, InterfaceListIsTheSystemsAndTheLocalAddressIsTheChannels) {
  InNetwork([] {
    std::vector<std::string> expected;
    for (const TInterface& i : LocalInterfaces()) expected.push_back(i.address);
    EXPECT_EQ(expected.size(), 5u);
    EXPECT_EQ(CMulticastMDUserApiImplBase::GetInterfaceInfo(), expected);

    const struct {
      std::string bound;
      std::string local;
    } cases[] = {{"10.0.0.6", "10.0.0.6"}, {"127.0.0.1", "127.0.0.1"}, {"::1", "0.0.0.0"}};
    for (const auto& c : cases) {
      CSocketChannel channel(BoundSocket(c.bound));
      EXPECT_EQ(CMulticastMDUserApiImplBase::LocalAddressOf(&channel), c.local) << c.bound;
    }
    EXPECT_EQ(CMulticastMDUserApiImplBase::LocalAddressOf(nullptr), "0.0.0.0");
  });
}

// The walk starts at the trading session's local address, gives every
// interface 10 s, skips at once an interface whose join fails (two alias
// addresses removed after the list was made), keeps the last socket open
// through the 5 s pause and starts again at the front.
TEST(MulticastMDReceiverTest, WalkOrderIntervalsFailedJoinsAndPause) {
  InNetwork([] {
    std::string error;
    ASSERT_TRUE(AddAliasAddresses("mcb1", "172.16.5", 2, &error)) << error;
    TReceiverWorld world;
    const std::vector<TInterface> interfaces = LocalInterfaces();
    // The aliases go (the second with the first, of its subnet): joining on
    // their addresses fails from now on.
    ifreq request{};
    strncpy(request.ifr_name, "mcb1:1", IFNAMSIZ - 1);
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(ioctl(probe, SIOCGIFFLAGS, &request), 0);
    request.ifr_flags = static_cast<short>(request.ifr_flags & ~IFF_UP);
    ASSERT_EQ(ioctl(probe, SIOCSIFFLAGS, &request), 0);
    close(probe);
    ASSERT_EQ(LocalInterfaces().size(), interfaces.size() - 2) << "the aliases stayed";
    std::vector<std::string> walk = {"mca0"};
    for (const TInterface& i : interfaces) {
      if (i.address != "10.0.0.5" && i.address.rfind("172.16.5.", 0) != 0) walk.push_back(i.device);
    }
    ASSERT_EQ(walk.size(), 5u);

    world.Notice("10.0.0.5");
    for (int round = 0; round < 2; round++) {
      for (size_t i = 0; i < walk.size(); i++) {
        EXPECT_EQ(JoinedDevices(), std::set<std::string>{walk[i]}) << "round " << round << " step " << i;
        world.Tick(9999);
        EXPECT_EQ(JoinedDevices(), std::set<std::string>{walk[i]}) << "left before 10 s";
        world.Tick(1);
      }
      // The pause: the last interface's socket stays open 5 s more.
      EXPECT_EQ(JoinedDevices(), std::set<std::string>{walk.back()}) << "round " << round;
      world.Tick(4999);
      EXPECT_EQ(JoinedDevices(), std::set<std::string>{walk.back()}) << "round " << round;
      world.Tick(1);
    }
    EXPECT_EQ(JoinedDevices(), std::set<std::string>{"mca0"});
  });
}

// The intervals can be shortened before Init (the defaults are checked
// above).
TEST(MulticastMDReceiverTest, ShortenedIntervals) {
  InNetwork([] {
    TReceiverWorld world(100, 50);
    std::vector<std::string> walk = {"mca0"};
    for (const TInterface& i : LocalInterfaces()) {
      if (i.address != "10.0.0.5") walk.push_back(i.device);
    }
    world.Notice("10.0.0.5");
    for (const std::string& device : walk) {
      EXPECT_EQ(JoinedDevices(), std::set<std::string>{device});
      world.Tick(99);
      EXPECT_EQ(JoinedDevices(), std::set<std::string>{device});
      world.Tick(1);
    }
    world.Tick(49);
    EXPECT_EQ(JoinedDevices(), std::set<std::string>{walk.back()});
    world.Tick(1);
    EXPECT_EQ(JoinedDevices(), std::set<std::string>{"mca0"});
  });
}

// The first datagram of the source makes the receiver ready and is not
// delivered; datagrams of another address or port neither count nor reach
// the application; 2-byte datagrams are ignored once ready; a ready
// receiver stays on its interface.
TEST(MulticastMDReceiverTest, ReadinessSourceCheckAndTwoByteDatagrams) {
  InNetwork([] {
    TReceiverWorld world;
    // The empty code too: a 2-byte for-quote record ("#~") would pass.
    char* codes[] = {const_cast<char*>("ab2405"), nullptr};
    world.receiver->SubscribeMarketData(codes, 2);
    CGroupSender source("10.0.0.5", kGroupPort, "10.0.0.5");
    CGroupSender otherPort("10.0.0.5", kGroupPort + 1, "10.0.0.5");
    CGroupSender otherAddress("10.0.0.6", kGroupPort, "10.0.0.5");
    ASSERT_TRUE(source.Ready() && otherPort.Ready() && otherAddress.Ready());
    world.Notice("10.0.0.5");

    ASSERT_TRUE(otherPort.Send(DepthRecord("ab2405", "EXA")));
    ASSERT_TRUE(otherAddress.Send(DepthRecord("ab2405", "EXA")));
    world.Settle();
    ASSERT_TRUE(source.Send("ab"));  // makes ready, whatever its length
    world.SendAndMark(source, {"#~", DepthRecord("ab2405", "EXA")});
    ASSERT_TRUE(otherPort.Send(DepthRecord("ab2405", "EXA")));
    ASSERT_TRUE(otherAddress.Send(ForQuoteRecord("MARK", "MX", "other")));
    world.SendAndMark(source, {});
    EXPECT_EQ(world.spi.DepthInstruments(), std::vector<std::string>{"ab2405"});
    EXPECT_EQ(world.spi.forQuotes, (std::vector<std::string>{"mark1", "mark2"}));
    EXPECT_TRUE(world.spi.allLocked) << "a record delivered without the market-data lock";

    world.Tick(10000);
    world.Tick(10000);
    EXPECT_EQ(JoinedDevices(), std::set<std::string>{"mca0"}) << "a ready receiver moved on";
  });
}

// The filter decision: the exchange flag first, then the instrument flag;
// entries stay when cancelled; codes are cut to 30 and 8 characters. A
// record that is not delivered still completes or creates its snapshot.
TEST(MulticastMDReceiverTest, FilterDecisionTable) {
  InNetwork([] {
    TReceiverWorld world;
    CGroupSender source("10.0.0.5", kGroupPort, "10.0.0.5");
    world.Notice("10.0.0.5");
    ASSERT_TRUE(source.Send("ready"));

    enum TFlag { NONE, ON, OFF };  // no entry, subscribed, cancelled
    const struct {
      TFlag exchange;
      TFlag instrument;
      bool delivered;
    } cases[] = {
        {NONE, NONE, false}, {ON, NONE, true},  {NONE, ON, true},  {OFF, ON, true},
        {ON, OFF, true},     {OFF, OFF, false}, {OFF, NONE, false}, {NONE, OFF, false},
    };
    int row = 0;
    for (const auto& c : cases) {
      // Each row on an exchange and instrument of its own; the cancelled
      // ones were subscribed first.
      const std::string exchangeId = "E" + std::to_string(row);
      const std::string instrumentId = "i" + std::to_string(row);
      kvq_vemi::CVorelQdxcExchangeField exchange{};
      strcpy(exchange.ExchangeID, exchangeId.c_str());
      char* codes[] = {const_cast<char*>(instrumentId.c_str())};
      if (c.exchange != NONE) world.receiver->SubscribeMarketDataByExchange(&exchange, 1);
      if (c.exchange == OFF) world.receiver->UnSubscribeMarketDataByExchange(&exchange, 1);
      if (c.instrument != NONE) world.receiver->SubscribeMarketData(codes, 1);
      if (c.instrument == OFF) world.receiver->UnSubscribeMarketData(codes, 1);
      const size_t before = world.spi.DepthInstruments().size();
      const std::string quoteId = "row" + std::to_string(row);
      world.SendAndMark(source, {DepthRecord(instrumentId, exchangeId),
                                 ForQuoteRecord(instrumentId, exchangeId, quoteId)});
      EXPECT_EQ(world.spi.DepthInstruments().size() == before + 1, c.delivered) << "row " << row;
      std::lock_guard<std::mutex> guard(world.spi.mutex);
      const auto& quotes = world.spi.forQuotes;
      EXPECT_EQ(std::find(quotes.begin(), quotes.end(), quoteId) != quotes.end(), c.delivered)
          << "for-quote of row " << row;
      row++;
    }

    // Long codes are cut: 35 characters subscribe the 30-character code,
    // 10 the 8-character exchange.
    const std::string longCode(35, 'q');
    char* longCodes[] = {const_cast<char*>(longCode.c_str())};
    world.receiver->SubscribeMarketData(longCodes, 1);
    kvq_vemi::CVorelQdxcExchangeField cut{};
    memcpy(cut.ExchangeID, "LONGEXCH", 8);
    world.receiver->SubscribeMarketDataByExchange(&cut, 1);
    const size_t before = world.spi.DepthInstruments().size();
    world.SendAndMark(source, {DepthRecord(std::string(30, 'q'), "X"),
                               DepthRecord("other", "LONGEXCH")});
    EXPECT_EQ(world.spi.DepthInstruments().size(), before + 2);

    // Not delivered, yet its snapshot keeps the upper limit for the next.
    world.SendAndMark(source, {DepthRecord("late", "EL", "3900.000")});
    char* late[] = {const_cast<char*>("late")};
    world.receiver->SubscribeMarketData(late, 1);
    world.SendAndMark(source, {DepthRecord("late", "EL", "")});
    std::lock_guard<std::mutex> guard(world.spi.mutex);
    ASSERT_STREQ(world.spi.depth.back().InstrumentID, "late");
    EXPECT_EQ(world.spi.depth.back().UpperLimitPrice, 3900.0);
  });
}

// A callback may subscribe: no guard of the filter sets is held while it
// runs.
TEST(MulticastMDReceiverTest, CallbackThatSubscribesDoesNotDeadlock) {
  InNetwork([] {
    TReceiverWorld world;
    CGroupSender source("10.0.0.5", kGroupPort, "10.0.0.5");
    char* codes[] = {const_cast<char*>("ab2405")};
    world.receiver->SubscribeMarketData(codes, 1);
    world.spi.onDepth = [&](kvq_vemi::CVorelQdxcDepthMarketDataField*) {
      char* next[] = {const_cast<char*>("cd2405")};
      world.api->SubscribeMarketData(next, 1);
    };
    world.Notice("10.0.0.5");
    ASSERT_TRUE(source.Send("ready"));
    world.SendAndMark(source, {DepthRecord("ab2405", "EXA"), DepthRecord("cd2405", "EXA")});
    EXPECT_EQ(world.spi.DepthInstruments(), (std::vector<std::string>{"ab2405", "cd2405"}));
  });
}

// The loss of the trading session closes the socket, marks every entry not
// subscribed and leaves the walk idle; a new notice starts again.
TEST(MulticastMDReceiverTest, SessionLossResets) {
  InNetwork([] {
    TReceiverWorld world;
    CGroupSender source("10.0.0.5", kGroupPort, "10.0.0.5");
    char* codes[] = {const_cast<char*>("ab2405")};
    world.receiver->SubscribeMarketData(codes, 1);
    world.Notice("10.0.0.5");
    ASSERT_TRUE(source.Send("ready"));
    world.SendAndMark(source, {DepthRecord("ab2405", "EXA")});
    ASSERT_EQ(world.spi.DepthInstruments().size(), 1u);

    world.receiver->NotifyGroupStatus(nullptr, nullptr);
    world.Settle();
    EXPECT_TRUE(JoinedDevices().empty()) << "the group socket stayed open";
    world.Tick(60000);
    EXPECT_TRUE(JoinedDevices().empty()) << "the walk went on without a group";

    world.Notice("10.0.0.5");
    EXPECT_EQ(JoinedDevices(), std::set<std::string>{"mca0"});
    ASSERT_TRUE(source.Send("ready"));
    world.SendAndMark(source, {DepthRecord("ab2405", "EXA")});
    EXPECT_EQ(world.spi.DepthInstruments().size(), 1u) << "delivered after the reset";
    world.receiver->SubscribeMarketData(codes, 1);
    world.SendAndMark(source, {DepthRecord("ab2405", "EXA")});
    EXPECT_EQ(world.spi.DepthInstruments().size(), 2u);
  });
}

// A group notice and a reset posted back to back while the receiver's thread
// is held in a depth callback: the join step that the notice queues runs
// after the reset and must not join the old group again. Nothing is
// delivered until a new notice, whose walk starts at the front again.
TEST(MulticastMDReceiverTest, ResetDropsTheJoinStepOfTheNoticeBeforeIt) {
  InNetwork([] {
    TReceiverWorld world;
    std::vector<std::string> walk = {"mca0"};
    for (const TInterface& i : LocalInterfaces()) {
      if (i.address != "10.0.0.5") walk.push_back(i.device);
    }
    CGroupSender source("10.0.0.5", kGroupPort, "10.0.0.5");
    char* codes[] = {const_cast<char*>("ab2405")};
    world.receiver->SubscribeMarketData(codes, 1);
    // The first depth callback holds the receiver's thread until go.
    std::atomic<bool> held{false};
    std::atomic<bool> go{false};
    world.spi.onDepth = [&](kvq_vemi::CVorelQdxcDepthMarketDataField*) {
      if (held.exchange(true)) return;
      while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    world.Notice("10.0.0.5");
    ASSERT_TRUE(source.Send("ready"));
    ASSERT_TRUE(source.Send(DepthRecord("ab2405", "EXA")));
    ASSERT_TRUE(WaitUntil([&] { return held.load(); }, 5000)) << "no depth callback";
    world.PostNotice("10.0.0.5");
    world.receiver->NotifyGroupStatus(nullptr, nullptr);
    go.store(true);
    world.Settle();
    EXPECT_TRUE(JoinedDevices().empty()) << "the queued join step joined the old group again";
    world.receiver->SubscribeMarketData(codes, 1);
    ASSERT_TRUE(source.Send("ready"));
    ASSERT_TRUE(source.Send(DepthRecord("ab2405", "EXA")));
    world.Settle();
    EXPECT_EQ(world.spi.DepthInstruments().size(), 1u) << "delivered without a new notice";
    world.Tick(10000);
    EXPECT_TRUE(JoinedDevices().empty()) << "the walk went on after the reset";

    world.Notice("10.0.0.5");
    EXPECT_EQ(JoinedDevices(), std::set<std::string>{walk[0]});
    world.Tick(10000);
    EXPECT_EQ(JoinedDevices(), std::set<std::string>{walk[1]});
    world.Notice("10.0.0.5");
    ASSERT_TRUE(source.Send("ready"));
    world.SendAndMark(source, {DepthRecord("ab2405", "EXA")});
    EXPECT_EQ(world.spi.DepthInstruments().size(), 2u);
  });
}

// A group that cannot be bound (not a local address, a port out of range)
// or joined (not a group address) fails on every interface at once: each
// interface is tried once (a socket made for each), none stays open, the
// walk tries them all again every 5 s, the process goes on, and a good
// notice afterwards works.
namespace {
std::atomic<int> g_socketsMade{0};
}  // namespace

TEST(MulticastMDReceiverTest, BindAndJoinFailuresMoveOnWithoutStopping) {
  InNetwork([] {
    TReceiverWorld world;
    world.receiver->SetSocketCall([](int domain, int type, int protocol) {
      ++g_socketsMade;
      return socket(domain, type, protocol);
    });
    const int interfaces = static_cast<int>(LocalInterfaces().size());
    const struct {
      const char* group;
      int port;
    } cases[] = {{"10.9.9.9", kGroupPort}, {"127.0.0.1", kGroupPort},
                 {"no address", kGroupPort}, {kGroup, 70000}};
    for (const auto& c : cases) {
      g_socketsMade = 0;
      world.Notice("10.0.0.5", c.group, "10.0.0.5", c.port);
      EXPECT_EQ(g_socketsMade.load(), interfaces) << c.group;
      EXPECT_TRUE(JoinedDevices().empty()) << c.group;
      world.Tick(4999);
      EXPECT_EQ(g_socketsMade.load(), interfaces) << c.group << ": tried again before 5 s";
      world.Tick(1);
      EXPECT_EQ(g_socketsMade.load(), 2 * interfaces) << c.group << ": not tried again at 5 s";
      EXPECT_TRUE(JoinedDevices().empty()) << c.group;
    }
    world.Notice("10.0.0.5");
    EXPECT_EQ(JoinedDevices(), std::set<std::string>{"mca0"});
  });
}

// With standard input closed the group socket would be descriptor 0, which
// the reactor never watches: it is moved above 2 and works.
TEST(MulticastMDReceiverTest, GroupSocketNeverStaysOnAStandardDescriptor) {
  InNetwork([] {
    TReceiverWorld world;
    CGroupSender source("10.0.0.5", kGroupPort, "10.0.0.5");
    char* codes[] = {const_cast<char*>("ab2405")};
    world.receiver->SubscribeMarketData(codes, 1);
    const int savedInput = dup(0);
    close(0);
    world.Notice("10.0.0.5");
    const bool zeroFree = fcntl(0, F_GETFD) < 0;
    dup2(savedInput, 0);
    close(savedInput);
    EXPECT_TRUE(zeroFree) << "the group socket kept descriptor 0";
    ASSERT_TRUE(source.Send("ready"));
    world.SendAndMark(source, {DepthRecord("ab2405", "EXA")});
    EXPECT_EQ(world.spi.DepthInstruments().size(), 1u);
  });
}

// Creating the group socket and making it non-blocking failing stop the
// process with the runtime-error texts.
TEST(MulticastMDReceiverTest, SocketFailuresStopWithTheRuntimeErrorTexts) {
  const char* source = "src/userapi/MulticastMDUserApiImplBase.cpp";
  const struct {
    bool socketFails;
    const char* message;
  } cases[] = {{true, "Create Socket Failed"}, {false, "Can not set FIONBIO for socket"}};
  for (const auto& c : cases) {
    TempDirectory temp;
    const ChildResult r = RunInChild([&] {
      CTestUserApi* api = CTestUserApi::Create((temp.path() + "/").c_str());
      CSelectReactor* reactor = new CSelectReactor();
      CMulticastMDUserApiImplBase receiver(reactor, api);
      if (c.socketFails) {
        receiver.SetSocketCall([](int, int, int) {
          errno = EMFILE;
          return -1;
        });
      } else {
        receiver.SetNonBlockingCall([](int) { return false; });
      }
      CQDXMulticastGroupInfoField group{};
      strcpy(group.GroupIP, "127.0.0.1");
      group.GroupPort = kGroupPort;
      receiver.NotifyGroupStatus(&group, nullptr);
      // Without the thread: the notice, then the join it posts.
      reactor->DispatchEvents();
      reactor->DispatchEvents();
    });
    EXPECT_TRUE(r.signaled && r.signal == SIGABRT) << c.message << ": " << r.out << r.err;
    EXPECT_EQ(r.out, StopText("RuntimeError", c.message, source,
                              std::string("QDXC_RUNTIME_ERROR(\"") + c.message + "\")"));
  }
}
