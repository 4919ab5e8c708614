// A front that stalls under a logged-in application: it keeps the
// connection open but neither answers nor sends heartbeats. The link layer
// warns once more than half its heartbeat time-out has passed without data,
// then disconnects with its read time-out reason once the whole time-out has
// passed; the library connects again at once, and the application logs in
// again, resumes both topics without seeing a notice twice and trades.
// Every descriptor and thread the run took is given back.
//
// The session's heartbeat time-out (120 s) is shortened here by the object
// under test, after the library has made each session its own way, so that
// the run takes seconds.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "channelprotocol/SessionEvents.h"
#include "messageprotocol/QDXCSession.h"
#include "support/BoundedWait.h"
#include "support/DemoFront.h"
#include "support/ProcessCounts.h"
#include "support/TempDirectory.h"
#include "userapi/CallbackRecorder.h"
#include "userapi/VorelQdxcUserApiImpl.h"

namespace {

// Read time-out 6 s, so a warning after more than 3 s without data.
constexpr unsigned int kHeartbeatTimeout = 6;
constexpr int kWaitMs = 10000;
// The whole time-out, the once-a-second check, and room for a loaded machine.
constexpr int kStallWaitMs = (kHeartbeatTimeout + 10) * 1000;

// The object that CreateQdxcUserApi makes, with each session's heartbeat
// time-out shortened once the library has made the session.
class CShortHeartbeatApi : public CVorelQdxcUserApiImpl {
 public:
  // Release ends it.
  static CShortHeartbeatApi* Create(const char* flowPath) {
    return new CShortHeartbeatApi(flowPath, PrepareCreation(), false, false, nullptr);
  }

  CSession* CreateSession(CChannel* channel, bool fromListener) override {
    CSession* session = CVorelQdxcUserApiImpl::CreateSession(channel, fromListener);
    static_cast<CQDXCSession*>(session)->SetHeartbeatTimeout(kHeartbeatTimeout);
    return session;
  }

 private:
  using CVorelQdxcUserApiImpl::CVorelQdxcUserApiImpl;
};

struct TConnectionEvent {
  std::string name;
  int value;
};

// Records the connection callbacks in order, besides every answer and notice.
class CStallSpi : public callback_recorder::CCallbackRecorder {
 public:
  void OnFrontConnected() override { Add("OnFrontConnected", 0); }
  void OnFrontDisconnected(int reason) override { Add("OnFrontDisconnected", reason); }
  void OnHeartBeatWarning(int seconds) override { Add("OnHeartBeatWarning", seconds); }

  std::vector<TConnectionEvent> Events() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
  }
  int Count(const std::string& name) {
    int n = 0;
    for (const TConnectionEvent& e : Events()) n += e.name == name;
    return n;
  }
  int CallCount(const std::string& name) { return static_cast<int>(CallsOf(name).size()); }

 private:
  void Add(const char* name, int value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back({name, value});
  }

  std::mutex m_mutex;
  std::vector<TConnectionEvent> m_events;
};

class FrontStallTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (m_api != nullptr) m_api->Release();
  }

  // Waits for the connection of this number, then authenticates and logs in.
  void LogIn(int connection) {
    ASSERT_TRUE(WaitUntil([&] { return m_spi.Count("OnFrontConnected") >= connection; }, kWaitMs))
        << "no connection " << connection;
    kvq_vemi::CVorelQdxcReqAuthenticateField authenticate{};
    strcpy(authenticate.BrokerID, "9999");
    strcpy(authenticate.UserID, "1001");
    strcpy(authenticate.AuthCode, "0000000000000000");
    strcpy(authenticate.AppID, "stall_test");
    ASSERT_EQ(m_api->ReqAuthenticate(&authenticate, ++m_requestId), 0);
    ASSERT_TRUE(WaitUntil([&] { return m_spi.CallCount("OnRspAuthenticate") >= connection; }, kWaitMs))
        << "no authentication answer";
    EXPECT_EQ(m_spi.CallsOf("OnRspAuthenticate").back().errorId, 0);
    kvq_vemi::CVorelQdxcReqUserLoginField login{};
    strcpy(login.BrokerID, "9999");
    strcpy(login.UserID, "1001");
    strcpy(login.Password, "stall-test-password");
    ASSERT_EQ(m_api->ReqUserLogin(&login, ++m_requestId), 0);
    ASSERT_TRUE(WaitUntil([&] { return m_spi.CallCount("OnRspUserLogin") >= connection; }, kWaitMs))
        << "no login answer";
    EXPECT_EQ(m_spi.CallsOf("OnRspUserLogin").back().errorId, 0);
  }

  CDemoFront m_front{200};
  TempDirectory m_temp;
  const std::string m_dir = m_temp.path() + "/";
  CStallSpi m_spi;
  CShortHeartbeatApi* m_api = nullptr;
  int m_requestId = 0;
};

TEST_F(FrontStallTest, WarnsThenTimesOutThenConnectsAgainAndGivesBackWhatItTook) {
  ASSERT_TRUE(m_front.Ready());
  ASSERT_FALSE(m_temp.path().empty());
  const int descriptors = OpenDescriptorCount();
  const int threads = ThreadCount();
  std::string location = m_front.Location();
  m_api = CShortHeartbeatApi::Create(m_dir.c_str());
  m_api->RegisterSpi(&m_spi);
  m_api->RegisterFront(&location[0]);
  m_api->SubscribePrivateTopic(kvq_vemi::VOREL_TERT_RESUME);
  m_api->SubscribePublicTopic(kvq_vemi::VOREL_TERT_RESUME);
  m_api->Init();
  ASSERT_NO_FATAL_FAILURE(LogIn(1));
  // The public topic's two opening notices.
  ASSERT_TRUE(WaitUntil([&] { return m_spi.CallCount("OnRtnBulletin") == 1; }, kWaitMs));
  EXPECT_EQ(m_spi.CallCount("OnRtnInstrumentStatus"), 1);
  ASSERT_EQ(m_spi.Count("OnHeartBeatWarning"), 0) << "a warning while the front was live";

  m_front.Front().Stall(true);
  ASSERT_TRUE(WaitUntil([&] { return m_spi.Count("OnFrontDisconnected") == 1; }, kStallWaitMs))
      << "the stalled session was not given up";
  // Connected, one warning with the seconds without data, then the time-out
  // (read before the front answers the next connection).
  const std::vector<TConnectionEvent> events = m_spi.Events();
  m_front.Front().Stall(false);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].name, "OnFrontConnected");
  EXPECT_EQ(events[1].name, "OnHeartBeatWarning");
  EXPECT_GT(events[1].value, static_cast<int>(kHeartbeatTimeout / 2));
  EXPECT_LE(events[1].value, static_cast<int>(kHeartbeatTimeout));
  EXPECT_EQ(events[2].name, "OnFrontDisconnected");
  EXPECT_EQ(events[2].value, SESSION_EVENT_XMP_READ_TIMEOUT);

  ASSERT_NO_FATAL_FAILURE(LogIn(2));
  kvq_vemi::CVorelQdxcInputOrderField order{};
  strcpy(order.BrokerID, "9999");
  strcpy(order.InvestorID, "1001");
  strcpy(order.UserID, "1001");
  strcpy(order.InstrumentID, "demo2612");
  strcpy(order.OrderRef, "7");
  order.OrderPriceType = '2';
  order.Direction = '0';
  strcpy(order.CombOffsetFlag, "0");
  strcpy(order.CombHedgeFlag, "1");
  order.LimitPrice = 3500.0;
  order.VolumeTotalOriginal = 2;
  ASSERT_EQ(m_api->ReqOrderInsert(&order, ++m_requestId), 0);
  // The fill's bulletin is published last, after the resumed topics' replays.
  ASSERT_TRUE(WaitUntil([&] { return m_spi.CallCount("OnRtnBulletin") >= 2; }, kWaitMs))
      << "the order's notices did not come";
  EXPECT_EQ(m_spi.CallCount("OnRtnBulletin"), 2) << "a public notice came twice";
  EXPECT_EQ(m_spi.CallCount("OnRspOrderInsert"), 1);
  EXPECT_EQ(m_spi.CallCount("OnRtnOrder"), 2);
  EXPECT_EQ(m_spi.CallCount("OnRtnTrade"), 1);
  EXPECT_EQ(m_spi.CallCount("OnRtnInstrumentStatus"), 1);
  EXPECT_EQ(m_spi.Count("OnFrontDisconnected"), 1);

  m_api->Release();
  m_api = nullptr;
  // The front closes its end once it reads the end of the connection.
  EXPECT_TRUE(WaitUntil([&] { return !m_front.Front().Connected(); }, kWaitMs));
  EXPECT_TRUE(WaitUntil(
      [&] { return OpenDescriptorCount() == descriptors && ThreadCount() == threads; }, kWaitMs))
      << "descriptors " << descriptors << " -> " << OpenDescriptorCount() << ", threads "
      << threads << " -> " << ThreadCount();
}

}  // namespace
