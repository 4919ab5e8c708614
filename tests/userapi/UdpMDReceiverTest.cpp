// The peer-to-peer UDP market-data receiver against a UDP front played on
// loopback: the login datagram and its repetition, the acknowledgement, the
// forced disconnect, the records reaching the application; then through the
// API object created with the UDP flag, against the loopback trading front
// and a UDP front on the same port. Every record the front sends is written
// here from the record layouts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cfloat>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "RecordingSpi.h"
#include "TestUserApi.h"
#include "event/SelectReactor.h"
#include "ptopudpchannelprotocol/PTOPUdpSession.h"
#include "support/ManualClock.h"
#include "support/ProcessCounts.h"
#include "support/TempDirectory.h"
#include "support/TestFront.h"
#include "support/WireBytes.h"
#include "userapi/UdpMDUserApiImplBase.h"

namespace {

// The login request of a SessionID: grave accent, "0x00003000", the
// SessionID in signed decimal, '~'; nothing after it.
std::string LoginBytes(const std::string& decimal) { return "\x60" "0x00003000" + decimal + "~"; }
// The front's acknowledgement.
const std::string kAck = "\x60" "0x00003001" "0~";
// A depth record: the tag, then each field and '^' in the record's order
// (number, InstrumentID, LastPrice, PreSettlementPrice (no value),
// PreClosePrice, PreOpenInterest, OpenPrice, HighestPrice, LowestPrice,
// Volume, Turnover, OpenInterest, ClosePrice and SettlementPrice (no
// value), UpdateTime, UpdateMillisec, BidPrice1, BidVolume1, AskPrice1,
// AskVolume1, ExchangeID, UpperLimitPrice, LowerLimitPrice, PreDelta,
// CurrDelta, ActionDay), then '~'.
const std::string kDepth =
    "\x60" "17^ab2405^3512.500^\xFF^3500.000^1200.000^3505.000^3520.000^3490.000^88^"
    "308100.000^1300.000^\xFF^\xFF^10:15:02^500^3512.000^3^3513.000^4^EXA^3700.000^"
    "3300.000^0.000^0.000^20240105^~";
// A for-quote record: TradingDay, InstrumentID, ForQuoteSysID, ForQuoteTime,
// ActionDay, ExchangeID.
const std::string kForQuote = "#20240105^ab01^7^10:00:00^20240105^EX^~";

// The UDP side of a front: a socket on 127.0.0.1 (port 0: the system
// chooses) that reads what the receiver sends and answers its last sender.
class CUdpFront {
 public:
  explicit CUdpFront(int port = 0) {
    m_fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    m_ready = bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    socklen_t size = sizeof address;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
  }
  ~CUdpFront() { close(m_fd); }
  CUdpFront(const CUdpFront&) = delete;
  CUdpFront& operator=(const CUdpFront&) = delete;

  bool Ready() const { return m_ready; }
  int Port() const { return m_port; }
  // The next datagram within timeoutMs; empty when none came.
  std::string Receive(int timeoutMs = 3000) {
    pollfd entry{m_fd, POLLIN, 0};
    if (poll(&entry, 1, timeoutMs) != 1) return std::string();
    char buffer[2048];
    sockaddr_in sender{};
    socklen_t size = sizeof sender;
    const ssize_t n = recvfrom(m_fd, buffer, sizeof buffer, 0,
                               reinterpret_cast<sockaddr*>(&sender), &size);
    if (n <= 0) return std::string();
    std::lock_guard<std::mutex> guard(m_mutex);
    m_sender = sender;
    return std::string(buffer, static_cast<size_t>(n));
  }
  int SenderPort() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return ntohs(m_sender.sin_port);
  }
  void Reply(const std::string& bytes) {
    sockaddr_in to;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      to = m_sender;
    }
    sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }

 private:
  int m_fd;
  bool m_ready = false;
  int m_port = 0;
  std::mutex m_mutex;
  sockaddr_in m_sender{};
};

// Records the market-data callbacks: the record, whether the market-data
// lock was held, and the thread.
class CMarketDataSpi : public CRecordingSpi {
 public:
  void OnRtnDepthMarketData(kvq_vemi::CVorelQdxcDepthMarketDataField* record) override {
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      depth.push_back(*record);
      depthLocked.push_back(api->IsMarketDataLocked());
      threads.push_back(pthread_self());
      ++count;
    }
    if (onDepth) onDepth();
  }
  void OnRtnForQuoteRsp(kvq_vemi::CVorelQdxcForQuoteRspField* record) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    forQuotes.push_back(*record);
    forQuoteLocked.push_back(api->IsMarketDataLocked());
    threads.push_back(pthread_self());
    ++count;
  }
  size_t DepthCount() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return depth.size();
  }
  size_t ForQuoteCount() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return forQuotes.size();
  }

  CVorelQdxcUserApiImplBase* api = nullptr;
  // Called after each depth record is noted; set before the receiver starts.
  std::function<void()> onDepth;
  std::mutex m_mutex;
  std::vector<kvq_vemi::CVorelQdxcDepthMarketDataField> depth;
  std::vector<bool> depthLocked;
  std::vector<kvq_vemi::CVorelQdxcForQuoteRspField> forQuotes;
  std::vector<bool> forQuoteLocked;
  std::vector<pthread_t> threads;
  std::atomic<int> count{0};
};

// A receiver that notes the reasons of its sessions' ends.
class CRecordingReceiver : public CUdpMDUserApiImplBase {
 public:
  using CUdpMDUserApiImplBase::CUdpMDUserApiImplBase;
  void OnSessionDisconnected(CPTOPUdpSession* session, int reason) override {
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_reasons.push_back(reason);
    }
    CUdpMDUserApiImplBase::OnSessionDisconnected(session, reason);
  }
  std::vector<int> Reasons() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_reasons;
  }

 private:
  std::mutex m_mutex;
  std::vector<int> m_reasons;
};

class UdpMDReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_front.Ready());
    m_api = CTestUserApi::Create(m_dir.c_str());
    m_spi.api = m_api;
    m_api->RegisterSpi(&m_spi);
    m_receiver = new CRecordingReceiver(new CSelectReactor(&m_clock), &m_connectClock);
    m_receiver->RegisterFront(("udpp://127.0.0.1:" + std::to_string(m_front.Port())).c_str());
  }
  void TearDown() override {
    if (m_receiver != nullptr) m_receiver->Release();
    m_api->Release();
  }

  // Starts the receiver (owned by the API object unless unregistered) and
  // waits for its session.
  void Start(bool registered = true) {
    if (registered) m_receiver->RegQdxcTcpUserApiImpl(m_api);
    m_receiver->Init();
    ASSERT_TRUE(WaitUntil([&] { return m_receiver->GetSessionCount() == 1; }))
        << "no UDP session";
  }
  // Waits for five passes of the receiver's loop and two of its connecter
  // manager's: their timers have seen the clocks as they are now, events
  // posted before are handled and the datagrams already sent to the receiver
  // (one is read per pass, at most three here) are read.
  void Settle() {
    const long receiver = m_clock.reads.load();
    const long manager = m_connectClock.reads.load();
    ASSERT_TRUE(WaitUntil([&] {
      return m_clock.reads.load() >= receiver + 10 && m_connectClock.reads.load() >= manager + 4;
    })) << "the receiver's threads do not run";
  }
  // Moves the receiver's clock and its connecter manager's.
  void Tick(int ms) {
    m_clock.AdvanceMs(ms);
    m_connectClock.AdvanceMs(ms);
    Settle();
  }
  // Moves the clock a second at a time until the receiver has its session
  // again (the front retries a lost channel after one second).
  bool Reconnect() {
    for (int i = 0; i < 5; i++) {
      Tick(1000);
      if (WaitUntil([&] { return m_receiver->GetSessionCount() == 1; }, 300)) return true;
    }
    return false;
  }
  // Sends the login of a SessionID and reads it at the front.
  void LogIn(int sessionId) {
    m_receiver->ReqUdpUserLogin(sessionId);
    ASSERT_EQ(m_front.Receive(), LoginBytes(std::to_string(sessionId)));
  }

  TempDirectory m_temp;
  const std::string m_dir = m_temp.path() + "/";
  CCountingClock m_clock;
  CCountingClock m_connectClock;
  CUdpFront m_front;
  CMarketDataSpi m_spi;
  CTestUserApi* m_api = nullptr;
  CRecordingReceiver* m_receiver = nullptr;
};

}  // namespace

TEST_F(UdpMDReceiverTest, LoginDatagramIsSentAtOnceAndRepeatedEverySecond) {
  Start();
  struct {
    int sessionId;
    std::string bytes;
  } const cases[] = {
      {42, "`0x0000300042~"},
      {-7, "`0x00003000-7~"},
      {2147483647, "`0x000030002147483647~"},
  };
  for (const auto& c : cases) {
    m_receiver->ReqUdpUserLogin(c.sessionId);
    EXPECT_EQ(m_front.Receive(), c.bytes) << c.sessionId;
    Tick(1000);
    EXPECT_EQ(m_front.Receive(), c.bytes) << c.sessionId << ": not repeated";
  }
  EXPECT_EQ(LoginBytes("42").size(), 14u);
  // The timer's period, not the login, sets the second.
  Tick(999);
  EXPECT_EQ(m_front.Receive(100), "");
  Tick(1);
  EXPECT_EQ(m_front.Receive(), cases[2].bytes);
}

TEST_F(UdpMDReceiverTest, AcknowledgementStopsTheRepetition) {
  Start();
  LogIn(42);
  m_front.Reply(kAck);
  Settle();
  for (int i = 0; i < 3; i++) {
    Tick(1000);
    EXPECT_EQ(m_front.Receive(100), "") << "repeated after the acknowledgement";
  }
}

TEST_F(UdpMDReceiverTest, SessionIdZeroIsSentOnceAndNeverRepeated) {
  Start();
  LogIn(0);
  for (int i = 0; i < 3; i++) {
    Tick(1000);
    EXPECT_EQ(m_front.Receive(100), "");
  }
}

TEST_F(UdpMDReceiverTest, DatagramsBeforeRegistrationAreIgnoredTheAcknowledgementToo) {
  Start(false);
  LogIn(5);
  for (const std::string& datagram : {kAck, kDepth, kForQuote}) m_front.Reply(datagram);
  Settle();
  EXPECT_EQ(m_spi.count.load(), 0);
  m_receiver->RegQdxcTcpUserApiImpl(m_api);
  Tick(1000);
  EXPECT_EQ(m_front.Receive(), LoginBytes("5")) << "the acknowledgement was remembered";
  m_front.Reply(kForQuote);
  EXPECT_TRUE(WaitUntil([&] { return m_spi.ForQuoteCount() == 1; }));
}

TEST_F(UdpMDReceiverTest, LoginWithoutSessionGoesOutAtTheFirstTickAfterTheSession) {
  Start();
  // The login timer fires at whole seconds, the new channel comes at the
  // half: the session is made between two ticks.
  Tick(500);
  m_receiver->forceSessionDisconnected();
  ASSERT_TRUE(WaitUntil([&] { return m_receiver->GetSessionCount() == 0; }));
  m_receiver->ReqUdpUserLogin(11);
  Settle();
  EXPECT_EQ(m_front.Receive(100), "") << "a login without a session";
  Tick(500);
  EXPECT_EQ(m_front.Receive(100), "") << "a login without a session";
  Tick(500);
  ASSERT_TRUE(WaitUntil([&] { return m_receiver->GetSessionCount() == 1; }));
  Settle();
  EXPECT_EQ(m_front.Receive(100), "") << "sent at once on connection";
  Tick(500);
  EXPECT_EQ(m_front.Receive(), LoginBytes("11"));
}

TEST_F(UdpMDReceiverTest, ForcedDisconnectClosesTheSessionAndItsSocket) {
  Start();
  LogIn(42);
  const int firstPort = m_front.SenderPort();
  m_front.Reply(kAck);
  Settle();
  const int descriptors = OpenDescriptorCount();
  const unsigned int made = g_dwPTOPUdpSessionIDBase.load();

  m_receiver->forceSessionDisconnected();
  ASSERT_TRUE(WaitUntil([&] { return m_receiver->GetSessionCount() == 0; }));
  EXPECT_EQ(m_receiver->Reasons(), std::vector<int>{0x1006});
  // The count drops when the session leaves the factory; its channel and
  // socket go with the session's deletion, a moment later.
  EXPECT_TRUE(WaitUntil([&] { return OpenDescriptorCount() == descriptors - 1; }))
      << "the session's socket stayed open: " << OpenDescriptorCount() << " of " << descriptors;

  // A new channel and session; no login until a new SessionID comes.
  ASSERT_TRUE(Reconnect());
  EXPECT_EQ(g_dwPTOPUdpSessionIDBase.load(), made + 1);
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
  Tick(1000);
  EXPECT_EQ(m_front.Receive(100), "") << "logged in with the forgotten SessionID";
  LogIn(43);
  EXPECT_NE(m_front.SenderPort(), firstPort);
  Tick(1000);
  EXPECT_EQ(m_front.Receive(), LoginBytes("43")) << "the new session is not logged in";
}

TEST_F(UdpMDReceiverTest, ForcedDisconnectWithoutSessionKeepsTheSessionId) {
  Start();
  LogIn(1);
  m_receiver->forceSessionDisconnected();
  ASSERT_TRUE(WaitUntil([&] { return m_receiver->GetSessionCount() == 0; }));
  m_receiver->ReqUdpUserLogin(9);
  m_receiver->forceSessionDisconnected();
  Settle();
  EXPECT_EQ(m_front.Receive(100), "") << "a login without a session";
  EXPECT_EQ(m_receiver->Reasons(), std::vector<int>{0x1006});
  ASSERT_TRUE(Reconnect());
  std::string login;
  for (int i = 0; i < 3 && login.empty(); i++) {
    Tick(1000);
    login = m_front.Receive(200);
  }
  EXPECT_EQ(login, LoginBytes("9"));
}

TEST_F(UdpMDReceiverTest, RecordsReachTheApplicationOnTheReceiversThread) {
  Start();
  LogIn(3);
  // Kinds that carry nothing for the application: a login request, text of
  // another kind, an empty-looking record of no kind.
  for (const std::string& datagram : {LoginBytes("3"), std::string("xyz~"), std::string("~")}) {
    m_front.Reply(datagram);
  }
  m_front.Reply(kDepth);
  m_front.Reply(kForQuote);
  ASSERT_TRUE(WaitUntil([&] { return m_spi.ForQuoteCount() == 1; }));
  ASSERT_EQ(m_spi.DepthCount(), 1u);

  std::lock_guard<std::mutex> guard(m_spi.m_mutex);
  const kvq_vemi::CVorelQdxcDepthMarketDataField& d = m_spi.depth[0];
  EXPECT_STREQ(d.InstrumentID, "ab2405");
  EXPECT_EQ(d.LastPrice, 3512.5);
  EXPECT_EQ(d.PreSettlementPrice, DBL_MAX);
  EXPECT_EQ(d.PreClosePrice, 3500.0);
  EXPECT_EQ(d.Volume, 88);
  EXPECT_EQ(d.Turnover, 308100.0);
  EXPECT_EQ(d.ClosePrice, DBL_MAX);
  EXPECT_STREQ(d.UpdateTime, "10:15:02");
  EXPECT_EQ(d.UpdateMillisec, 500);
  EXPECT_EQ(d.BidVolume1, 3);
  EXPECT_EQ(d.AskPrice1, 3513.0);
  EXPECT_STREQ(d.ExchangeID, "EXA");
  EXPECT_EQ(d.LowerLimitPrice, 3300.0);
  EXPECT_STREQ(d.ActionDay, "20240105");
  EXPECT_STREQ(d.TradingDay, "");
  EXPECT_EQ(d.BidPrice2, 0.0);
  EXPECT_TRUE(m_spi.depthLocked[0]) << "depth delivered without the market-data lock";

  const kvq_vemi::CVorelQdxcForQuoteRspField& q = m_spi.forQuotes[0];
  EXPECT_STREQ(q.TradingDay, "20240105");
  EXPECT_STREQ(q.InstrumentID, "ab01");
  EXPECT_STREQ(q.ForQuoteSysID, "7");
  EXPECT_STREQ(q.ForQuoteTime, "10:00:00");
  EXPECT_STREQ(q.ActionDay, "20240105");
  EXPECT_STREQ(q.ExchangeID, "EX");
  EXPECT_FALSE(m_spi.forQuoteLocked[0]) << "for-quote delivered under the market-data lock";

  const pthread_t receiverThread = m_receiver->GetSelectReactor()->GetRunningThreadId();
  for (pthread_t thread : m_spi.threads) EXPECT_TRUE(pthread_equal(thread, receiverThread));
}

TEST_F(UdpMDReceiverTest, DepthRecordsAreCompletedFromTheSnapshotStore) {
  Start();
  LogIn(3);
  // The instrument's snapshot, from a full record of the trading session.
  CQDXDepthMarketDataField full;
  memset(&full, 0, sizeof full);
  strcpy(full.TradingDay, "20240104");
  strcpy(full.InstrumentID, "ab2405");
  strcpy(full.ExchangeID, "EXA");
  strcpy(full.ExchangeInstID, "ab2405x");
  full.PreSettlementPrice = 3400.0;
  full.UpperLimitPrice = 3600.0;
  full.BidPrice2 = 3511.0;
  full.BidVolume2 = 9;
  m_api->OnRtnDepthMarketData(&full);

  m_front.Reply(kDepth);
  ASSERT_TRUE(WaitUntil([&] { return m_spi.DepthCount() == 1; }));
  // Without its upper limit: the snapshot now holds the one of the first.
  std::string second = kDepth;
  second.replace(second.find("3700.000^"), 9, "\xFF^");
  m_front.Reply(second);
  ASSERT_TRUE(WaitUntil([&] { return m_spi.DepthCount() == 2; }));

  std::lock_guard<std::mutex> guard(m_spi.m_mutex);
  const kvq_vemi::CVorelQdxcDepthMarketDataField& d = m_spi.depth[0];
  EXPECT_STREQ(d.TradingDay, "20240104");
  EXPECT_STREQ(d.ExchangeInstID, "ab2405x");
  EXPECT_EQ(d.PreSettlementPrice, 3400.0) << "a value missing from the record";
  EXPECT_EQ(d.UpperLimitPrice, 3700.0) << "the record's own value";
  EXPECT_EQ(d.LastPrice, 3512.5);
  EXPECT_EQ(d.BidPrice2, 3511.0);
  EXPECT_EQ(d.BidVolume2, 9);
  EXPECT_TRUE(m_spi.depthLocked[0]);
  EXPECT_EQ(m_spi.depth[1].UpperLimitPrice, 3700.0) << "the snapshot kept its old upper limit";
}

// ---- through the API object ----

namespace {

class UdpMarketDataApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_front.Ready());
    ASSERT_TRUE(m_udp.Ready()) << "UDP port " << FrontPort() << " of the trading front is taken";
  }
  void TearDown() override {
    if (m_api != nullptr) m_api->Release();
  }

  int FrontPort() const {
    const std::string location = m_front.Location();
    return std::stoi(location.substr(location.rfind(':') + 1));
  }
  // The API with the UDP flag on the trading front, started, its trading
  // session and UDP session up. clock: the receiver's (null: wall clock).
  void Start(CClockSource* clock) {
    m_api = CTestUserApi::Create(m_dir.c_str(), true, false);
    m_spi.api = m_api;
    m_api->RegisterSpi(&m_spi);
    m_api->SetUdpReceiverClock(clock);
    m_api->RegisterFront(const_cast<char*>(m_front.Location().c_str()));
    m_receiver = m_api->GetUdpReceiver();
    ASSERT_NE(m_receiver, nullptr);
    EXPECT_EQ(m_receiver->GetFronts(),
              std::vector<std::string>{"udpp://127.0.0.1:" + std::to_string(FrontPort())});
    const int sessions = m_front.Sessions();
    m_api->Init();
    ASSERT_TRUE(m_front.WaitForTid(kTidHandshake, 5000, nullptr, sessions + 1))
        << "no trading session";
    ASSERT_TRUE(WaitUntil([&] { return m_receiver->GetSessionCount() == 1; }))
        << "no UDP session";
  }
  // A trading login answered with this SessionID.
  void TradingLogin(int sessionId) {
    m_front.SetAnswerer(0x3000, [sessionId](const TMessage&) {
      TMessage answer;
      answer.tid = 0x3001;
      answer.fieldCount = 2;
      const std::string record = std::string("20240105", 8) + std::string(1, '\0') +
                                 std::string("09:00:00", 8) + std::string(1 + 11 + 16 + 41, '\0') +
                                 BigEndian(1, 4) +
                                 BigEndian(static_cast<unsigned int>(sessionId), 4) +
                                 std::string(13 + 5 * 9, '\0');
      answer.body = Field(0x1003, record) + CTestFront::RspInfo(0);
      return std::vector<TMessage>{answer};
    });
    kvq_vemi::CVorelQdxcReqUserLoginField login{};
    ASSERT_EQ(m_api->ReqUserLogin(&login, 1), 0);
  }

  static constexpr unsigned int kTidHandshake = 0x18658;
  // Outlives the API object, whose receiver reads it.
  CManualClock m_clock;
  TempDirectory m_temp;
  const std::string m_dir = m_temp.path() + "/";
  CTestFront m_front{50};
  CUdpFront m_udp{FrontPort()};
  CMarketDataSpi m_spi;
  CTestUserApi* m_api = nullptr;
  CUdpMDUserApiImplBase* m_receiver = nullptr;
};

}  // namespace

TEST_F(UdpMarketDataApiTest, TradingLoginStartsTheUdpLoginAndItsLossEndsTheUdpSession) {
  Start(&m_clock);
  TradingLogin(-20001);
  EXPECT_EQ(m_udp.Receive(), LoginBytes("-20001"));
  m_udp.Reply(kDepth);
  ASSERT_TRUE(WaitUntil([&] { return m_spi.DepthCount() == 1; }));

  m_front.Drop();
  EXPECT_TRUE(WaitUntil([&] { return m_receiver->GetSessionCount() == 0; }))
      << "the UDP session outlived the trading session";
  // The trading SessionID is forgotten: the new UDP session gets no login.
  for (int i = 0; i < 2; i++) {
    m_clock.AdvanceMs(1000);
    EXPECT_EQ(m_udp.Receive(300), "") << "a UDP login without a trading login";
  }
}

TEST_F(UdpMarketDataApiTest, HundredTradingLossesLeaveDescriptorsAndSessionsWhereTheyWere) {
  Start(&m_clock);
  // Counted once the UDP session is up and the count is steady, the state
  // every cycle returns to.
  ASSERT_TRUE(WaitUntil([&] { return m_receiver->GetSessionCount() == 1; }));
  int descriptors = -1;
  ASSERT_TRUE(WaitUntil([&] {
    const int before = OpenDescriptorCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    descriptors = OpenDescriptorCount();
    return descriptors == before;
  }));
  const unsigned int made = g_dwPTOPUdpSessionIDBase.load();
  for (int i = 1; i <= 100; i++) {
    m_front.Drop();
    ASSERT_TRUE(WaitUntil([&] { return m_receiver->GetSessionCount() == 0; }))
        << "cycle " << i << ": no forced UDP disconnect";
    ASSERT_TRUE(m_front.WaitForTid(kTidHandshake, 5000, nullptr, i + 1))
        << "cycle " << i << ": no new trading session";
    bool again = false;
    for (int tick = 0; tick < 5 && !again; tick++) {
      m_clock.AdvanceMs(1000);
      again = WaitUntil([&] { return m_receiver->GetSessionCount() == 1; }, 300);
    }
    ASSERT_TRUE(again) << "cycle " << i << ": no new UDP session";
  }
  EXPECT_EQ(g_dwPTOPUdpSessionIDBase.load(), made + 100);
  EXPECT_EQ(m_receiver->GetSessionCount(), 1);
  EXPECT_TRUE(WaitUntil([&] { return OpenDescriptorCount() == descriptors; }))
      << "descriptors: " << OpenDescriptorCount() << ", at the start " << descriptors;
}

TEST_F(UdpMarketDataApiTest, ReleaseJoinsTheReceiversThreadsAndNoCallbackFollows) {
  const int threads = ThreadCount();
  Start(nullptr);
  EXPECT_GT(ThreadCount(), threads + 2);
  TradingLogin(1);
  ASSERT_EQ(m_udp.Receive(), LoginBytes("1"));
  std::atomic<bool> flooding{true};
  std::thread flood([&] {
    while (flooding.load()) {
      m_udp.Reply(kDepth);
      m_udp.Reply(kForQuote);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  EXPECT_TRUE(WaitUntil([&] { return m_spi.count.load() > 20; }));
  m_api->Release();
  m_api = nullptr;
  const int after = m_spi.count.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  flooding.store(false);
  flood.join();
  EXPECT_EQ(m_spi.count.load(), after) << "a callback after Release returned";
  EXPECT_EQ(ThreadCount(), threads);
}

TEST_F(UdpMarketDataApiTest, ReleaseWhileDepthCallbacksMakeRequests) {
  // The usual trading pattern: a request from the depth callback, which
  // needs the whole object until the receiver's thread has stopped.
  std::atomic<int> requests{0};
  m_spi.onDepth = [&] {
    kvq_vemi::CVorelQdxcQryInstrumentField query{};
    m_spi.api->ReqQryInstrument(&query, 1);
    ++requests;
  };
  for (int round = 1; round <= 50; round++) {
    Start(nullptr);
    TradingLogin(round);
    ASSERT_TRUE(WaitUntil([&] { return m_udp.Receive(100) == LoginBytes(std::to_string(round)); }))
        << "round " << round << ": no UDP login";
    requests = 0;
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
      while (flooding.load()) {
        m_udp.Reply(kDepth);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    EXPECT_TRUE(WaitUntil([&] { return requests.load() > 5; })) << "round " << round;
    m_api->Release();
    m_api = nullptr;
    flooding.store(false);
    flood.join();
  }
}

TEST_F(UdpMarketDataApiTest, ReceiverMadeByANameServerReplyStartsAtOnce) {
  // A name server on loopback that names the trading front once: the first
  // RegisterFront comes from its reply, on the API's thread after Init.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);

  m_api = CTestUserApi::Create(m_dir.c_str(), true, false);
  const std::string nameServer = "tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  m_api->RegisterNameServer(const_cast<char*>(nameServer.c_str()));
  m_api->RegisterLirnUserInfo(nullptr);
  m_api->Init();
  EXPECT_EQ(m_api->GetUdpReceiver(), nullptr);

  pollfd entry{listener, POLLIN, 0};
  ASSERT_EQ(poll(&entry, 1, 5000), 1) << "the name server was not asked";
  const int connection = accept(listener, nullptr, nullptr);
  // One group of one TCP front: type 1, count 1, the IPv4 address, the port
  // in little-endian order.
  const int port = FrontPort();
  const unsigned char reply[] = {1, 1, 127, 0, 0, 1, static_cast<unsigned char>(port & 0xFF),
                                 static_cast<unsigned char>(port >> 8)};
  ASSERT_EQ(write(connection, reply, sizeof reply), static_cast<ssize_t>(sizeof reply));
  ASSERT_TRUE(m_front.WaitForTid(kTidHandshake, 5000, nullptr, 1)) << "no trading session";
  close(connection);
  close(listener);
  CUdpMDUserApiImplBase* receiver = m_api->GetUdpReceiver();
  ASSERT_NE(receiver, nullptr);
  EXPECT_EQ(receiver->GetFronts(),
            std::vector<std::string>{"udpp://127.0.0.1:" + std::to_string(port)});
  EXPECT_TRUE(WaitUntil([&] { return receiver->GetSessionCount() == 1; }))
      << "the receiver was never started";
}
