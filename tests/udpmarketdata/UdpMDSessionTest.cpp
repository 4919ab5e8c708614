/*
 * Tests the UDP market-data session on a scripted channel, then a receiver built on the
 * point-to-point UDP session factory against loopback sockets. The fixture owns a session over a
 * CScriptedChannel with a CRecordLog registered. Each datagram queued with AddInput and taken by
 * HandleInput shows up in the log as a kind, a byte string and a session. The receiver test runs a
 * reactor thread: it checks the login the receiver writes on connecting, then the login response
 * and the depth records that come from the registered front.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "dictionary/QdxData.h"
#include "event/SelectReactor.h"
#include "network/Channel.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionFactory.h"
#include "support/ScriptedChannel.h"
#include "support/UdpLoopbackPeer.h"
#include "udpmarketdata/UdpMDPackage.h"
#include "udpmarketdata/UdpMDProtocol.h"
#include "udpmarketdata/UdpMDSession.h"
#include "udpmarketdata/UdpMDSessionCallback.h"

namespace {

// Records every record handed up: its kind and bytes.
class CRecordLog : public CUdpMDSessionCallback {
 public:
  // The bytes are copied into a std::string at call time, so the log does not depend on the
  // package after the call returns.
  int HandlePackage(CUdpMDPackage* package, CUdpMDSession* session) override {
    tids.push_back(package->GetTID());
    records.emplace_back(package->Address(), package->Length());
    sessions.push_back(session);
    return result;
  }
  int result = 0;
  std::vector<unsigned int> tids;
  std::vector<std::string> records;
  std::vector<CUdpMDSession*> sessions;
};

class UdpMDSessionTest : public ::testing::Test {
 protected:
  UdpMDSessionTest() { session->RegisterPackageHandler(&log); }
  // Only the session is deleted here; a test that ends the session itself sets session to null
  // first.
  ~UdpMDSessionTest() override { delete session; }

  CSelectReactor reactor;
  CScriptedChannel* channel = new CScriptedChannel(CT_PTOPUDP);
  CUdpMDSession* session = new CUdpMDSession(&reactor, channel);
  CRecordLog log;
};

}  // namespace

TEST_F(UdpMDSessionTest, EveryRecordButHeartbeatsReachesTheCallback) {
  log.result = -1;  // what the callback answers changes nothing
  // Five datagrams give three callbacks: the login response, the quote request and one record of
  // kind 0. The bare backquote-and-tilde heartbeat is not passed on.
  const std::string datagrams[] = {"`0x000030017~", std::string("\x60\x7E", 2),
                                   "#20240105^ab01^7^10:00:00^20240105^EX^~", "xy", "not a record"};
  for (const std::string& datagram : datagrams) {
    channel->AddInput(datagram);
    EXPECT_EQ(session->HandleInput(), 0);
  }
  EXPECT_EQ(log.tids, (std::vector<unsigned int>{0x3001, 0xF102, 0}));
  EXPECT_EQ(log.records[1], "#20240105^ab01^7^10:00:00^20240105^EX^~");
  EXPECT_EQ(log.sessions[0], session);
}

TEST_F(UdpMDSessionTest, RequestsGoDownUnchangedAsOneDatagram) {
  // Requests are built with the protocol's 1024-byte header reserve in front of the record.
  EXPECT_EQ(session->GetUdpMDProtocol()->GetHeaderReserve(), 1024);
  CUdpMDPackage* login =
      CUdpMDPackage::CreatePackage(session->GetUdpMDProtocol()->GetHeaderReserve());
  login->makeUserLogin(42);
  EXPECT_EQ(session->SendRequestPackage(login), 0);
  // Only the 14 record bytes are written, so the reserve is not sent, and WriteSizes shows they
  // went out in a single write.
  EXPECT_EQ(channel->Written(), "`0x0000300042~");
  EXPECT_EQ(channel->WriteSizes(), (std::vector<int>{14}));
  channel->FailWrites(true);
  EXPECT_EQ(session->SendRequestPackage(login), -1);
  login->Release();
}

TEST_F(UdpMDSessionTest, LayerEventsAreIgnoredAndReadErrorsEndTheSession) {
  // Each of these events is answered with 0 and no effect the test can see.
  for (int event : {0x3001, 0x3002, 0x3003, 0xF001}) {
    EXPECT_EQ(session->SendEvent(event, 0, nullptr), 0);
  }
  bool deleted = false;
  // deleted is set when the scripted channel is destroyed, which shows the failed read tore the
  // session down.
  channel->WatchDestruction(&deleted);
  channel->ClosePeer();
  EXPECT_EQ(session->HandleInput(), -1);
  EXPECT_TRUE(deleted);
  // The session is already gone, so it is cleared to keep the fixture's destructor from deleting
  // it again.
  session = nullptr;
}

namespace {

// A receiver in the shape the user API gives its UDP market-data receiver:
// one session wanted, a market-data session per channel with the heartbeat
// off, its login written straight to the channel, depth market data read
// into a cleared record.
class CMarketDataReceiver : public CPTOPUdpSessionFactory, public CUdpMDSessionCallback {
 public:
  // The second argument is 1, matching the one wanted session that GetSessionCount confirms at the
  // end.
  explicit CMarketDataReceiver(CReactor* reactor) : CPTOPUdpSessionFactory(reactor, 1) {}
  ~CMarketDataReceiver() override {
    // Stop runs before m_login is released, since OnSessionConnected writes from that package.
    Stop();
    m_login->Release();
  }

  // The receiver's own form of a trading front's location.
  void RegisterFront(const std::string& location) {
    RegisterConnecter(("udpp" + location.substr(location.find(':'))).c_str());
  }

  CPTOPUdpSession* CreateSession(CChannel* channel, bool /*fromListener*/) override {
    CUdpMDSession* session = new CUdpMDSession(m_reactor, channel);
    session->RegisterPackageHandler(this);
    session->EnableHeartbeat(false);
    return session;
  }
  void OnSessionConnected(CPTOPUdpSession* session) override {
    CPTOPUdpSessionFactory::OnSessionConnected(session);
    // makeUserLogin(7) fills m_login, whose zero reserve makes Address() the record start. Its 13
    // bytes go out directly as one datagram, which the front reads as "`0x000030007~".
    const int length = m_login->makeUserLogin(7);
    session->GetChannel()->Write(length, m_login->Address());
  }
  int HandlePackage(CUdpMDPackage* package, CUdpMDSession* /*session*/) override {
    // State changes under m_mutex because packages are handled on the reactor's thread while the
    // test reads from its own.
    std::lock_guard<std::mutex> guard(m_mutex);
    switch (package->GetTID()) {
      case UDPMD_TID_LOGIN_RSP:
        m_loggedIn = true;
        break;
      case UDPMD_TID_DEPTH_MARKET_DATA: {
        CQDXDepthMarketDataField field;
        // The record is zeroed so that members a short record does not carry read as 0.
        memset(&field, 0, sizeof field);
        unsigned int number = 0;
        package->getMarketData(number, &field);
        m_instruments.push_back(field.InstrumentID);
        m_lastPrices.push_back(field.LastPrice);
        break;
      }
      default:
        break;
    }
    // Every package wakes the waiters, the login response included; WaitDepth's predicate decides
    // whether enough has arrived.
    m_changed.notify_all();
    return 0;
  }

  // Waits up to 5 s for n depth records.
  bool WaitDepth(size_t n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(5),
                              [&] { return m_instruments.size() >= n; });
  }
  bool LoggedIn() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_loggedIn;
  }
  std::vector<std::string> Instruments() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_instruments;
  }
  std::vector<double> LastPrices() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_lastPrices;
  }

 private:
  // No header reserve, so Address and Length cover exactly the login datagram.
  CUdpMDPackage* m_login = CUdpMDPackage::CreatePackage(0);
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_loggedIn = false;
  std::vector<std::string> m_instruments;
  std::vector<double> m_lastPrices;
};

}  // namespace

TEST(UdpMDReceiverTest, LogsInAndReceivesDepthMarketDataFromTheFront) {
  CUdpLoopbackPeer front;
  CUdpLoopbackPeer stranger;
  CSelectReactor reactor;
  reactor.Create();
  CMarketDataReceiver* receiver = new CMarketDataReceiver(&reactor);
  // An IPv6 front has no UDP counterpart; it is passed over quietly.
  receiver->RegisterFront("tcp6://::1:" + std::to_string(front.Port()));
  receiver->RegisterFront("tcp://127.0.0.1:" + std::to_string(front.Port()));
  receiver->Start();

  sockaddr_in client{};
  // The receiver's login arrives first, and its source address is where the front sends its
  // answers.
  EXPECT_EQ(front.Receive(&client), "`0x000030007~");
  front.SendTo(client, "`0x000030017~");
  front.SendTo(client, std::string("\x60\x7E", 2));
  // The stranger's record (zz99) is absent from Instruments below, so only datagrams from the
  // registered front are handled.
  stranger.SendTo(client, "`1^zz99^1.000^~");
  front.SendTo(client, "`2^ab2401^100.500^~");
  // The 0xFF byte in LastPrice reads back as DBL_MAX.
  front.SendTo(client, "`3^ab2402^\xFF^~");
  ASSERT_TRUE(receiver->WaitDepth(2));
  EXPECT_TRUE(receiver->LoggedIn());
  EXPECT_EQ(receiver->Instruments(), (std::vector<std::string>{"ab2401", "ab2402"}));
  EXPECT_EQ(receiver->LastPrices(), (std::vector<double>{100.5, DBL_MAX}));
  // Two fronts were registered, yet only one session exists.
  EXPECT_EQ(receiver->GetSessionCount(), 1);

  // The reactor thread is stopped and joined before the receiver is deleted, so no callback can
  // reach a destroyed object.
  reactor.Stop(0);
  reactor.Join();
  delete receiver;
}
