// The three request routes: results, series, and whole packages under
// concurrent senders.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ApiWithFront.h"
#include "support/ManualClock.h"
#include "tcpnetwork/LoopbackPeer.h"
#include "tcpnetwork/TcpChannel.h"

namespace {

// Truncates or pads with NULs to exactly size bytes, the width of a char-array member: Chars("b3",
// 11) is "b3" followed by nine zeros.
std::string Chars(const std::string& text, size_t size) {
  std::string out = text.substr(0, size);
  out.resize(size, '\0');
  return out;
}

kvq_vemi::CVorelQdxcUserLogoutField Logout(const std::string& broker, const std::string& user) {
  kvq_vemi::CVorelQdxcUserLogoutField logout;
  memcpy(logout.BrokerID, Chars(broker, 11).data(), 11);
  memcpy(logout.UserID, Chars(user, 16).data(), 16);
  return logout;
}

class RoutesTest : public ApiWithFront {};

// Requests made before Init are refused on every route and not queued: after Init only the later
// logout reaches the front, so exactly one 0x3002 is received.
TEST_F(RoutesTest, WithoutASessionEveryRouteRefusesAndNothingIsSentLater) {
  ASSERT_TRUE(m_front.Ready());
  m_api = CTestUserApi::Create(m_dir.c_str());
  m_api->RegisterFront(const_cast<char*>(m_front.Location().c_str()));
  kvq_vemi::CVorelQdxcUserLogoutField logout = Logout("early", "early");
  kvq_vemi::CVorelQdxcQryExchangeField exchange{};
  kvq_vemi::CVorelQdxcReqUserLoginField login{};
  EXPECT_EQ(m_api->ReqUserLogout(&logout, 1), CVorelQdxcUserApiImplBase::kNoSession);
  EXPECT_EQ(m_api->ReqQryExchange(&exchange, 1), CVorelQdxcUserApiImplBase::kNoSession);
  EXPECT_EQ(m_api->ReqUserLogin(&login, 1), CVorelQdxcUserApiImplBase::kNoSession);
  m_api->Init();
  ASSERT_TRUE(m_front.WaitForTid(kTidHandshake, 5000));
  logout = Logout("late", "late");
  EXPECT_EQ(m_api->ReqUserLogout(&logout, 2), 0);
  EXPECT_EQ(m_api->ReqUserLogin(&login, 2), 0);
  TReceived dialog, direct;
  ASSERT_TRUE(m_front.WaitForTid(0x3002, 5000, &dialog));
  ASSERT_TRUE(m_front.WaitForTid(0x3000, 5000, &direct));
  // The dialog request travels on series 1 numbered 1, because the refused one took no number; the
  // login goes directly, on series 0.
  EXPECT_EQ(dialog.message.requestId, 2u);
  EXPECT_EQ(dialog.message.series, 1);
  EXPECT_EQ(dialog.message.number, 1u);
  EXPECT_EQ(direct.message.requestId, 2u);
  EXPECT_EQ(direct.message.series, 0);
  ASSERT_TRUE(Marker());
  int requests = 0;
  for (const TReceived& r : m_front.Received()) requests += r.message.tid == 0x3002;
  EXPECT_EQ(requests, 1);
}

// A session whose reactor never runs: nothing drains the request flows.
TEST(RoutesFullFlowTest, FullRequestFlowRefusesWithItsOwnCodeAndCountsNoQuery) {
  // The session is built by hand over a loopback socket with a manual clock; with no reactor,
  // queued requests are never sent, so each flow only fills.
  TempDirectory temp;
  ASSERT_FALSE(temp.path().empty());
  LoopbackListener listener(AF_INET);
  ASSERT_GE(listener.fd, 0);
  const int client = ConnectTo(AF_INET, listener.port);
  const int peer = AcceptOne(listener.fd);
  ASSERT_GE(peer, 0);
  CManualClock clock(1700000000);
  CTestUserApi* api = CTestUserApi::Create((temp.path() + "/").c_str(), false, false, &clock);
  CSession* session = api->CreateSession(new CTcpChannel(client), false);
  api->OnSessionConnected(session);

  kvq_vemi::CVorelQdxcUserLogoutField logout = Logout("b", "u");
  for (int i = 0; i < 10000; ++i) {
    ASSERT_EQ(api->ReqUserLogout(&logout, i), 0) << i;
  }
  // 10000 logouts are accepted and the next is refused with its own code rather than kNoSession.
  EXPECT_EQ(api->ReqUserLogout(&logout, 10000), CVorelQdxcUserApiImplBase::kRequestFlowFull);

  kvq_vemi::CVorelQdxcQryExchangeField exchange{};
  for (int i = 0; i < 10000; ++i) {
    // Advancing the clock 31 s before each query keeps any limit on queries per second or
    // outstanding queries from refusing; only the full flow can refuse the 10001st.
    clock.AdvanceMs(31000);  // the last query has expired
    ASSERT_EQ(api->ReqQryExchange(&exchange, i), 0) << i;
  }
  clock.AdvanceMs(31000);
  EXPECT_EQ(api->ReqQryExchange(&exchange, 10000), CVorelQdxcUserApiImplBase::kRequestFlowFull);
  // The refused query is neither outstanding nor counted in its second.
  EXPECT_EQ(api->GetSubscriber(4)->AddOneToFlow(), 0);
  api->Release();
  close(peer);
}

TEST_F(RoutesTest, EightThreadsSendWholePackagesWhileTheReactorPublishes) {
  Start([](CTestUserApi* api) { api->SubscribePrivateTopic(kvq_vemi::VOREL_TERT_RESUME); });
  kvq_vemi::CVorelQdxcReqUserLoginField login{};
  ASSERT_EQ(m_api->ReqUserLogin(&login, 1), 0);
  ASSERT_TRUE(WaitUntil([&] { return DispatchCount(0x3001) == 1; }));

  const int kThreads = 8;
  const int kPerThread = 100;
  const int kNotices = 200;
  // The publisher runs alongside the senders, so series 2 notices arrive while requests are queued
  // from eight threads.
  std::thread publisher([&] {
    for (int i = 1; i <= kNotices; ++i) m_front.Publish(2, 0xF001, Field(0x0010, BigEndian(i, 4)));
  });
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        kvq_vemi::CVorelQdxcUserLogoutField logout =
            Logout("b" + std::to_string(t), "t" + std::to_string(t) + "-" + std::to_string(i));
        EXPECT_EQ(m_api->ReqUserLogout(&logout, t * 1000 + i), 0);
      }
    });
  }
  for (std::thread& s : senders) s.join();
  publisher.join();
  ASSERT_TRUE(m_front.WaitFor(
      [&](const std::vector<TReceived>& received) {
        int n = 0;
        for (const TReceived& r : received) n += r.message.tid == 0x3002;
        return n == kThreads * kPerThread;
      },
      10000));
  std::map<int, int> nextOfThread;
  unsigned int number = 0;
  for (const TReceived& r : m_front.Received()) {
    if (r.message.tid != 0x3002) continue;
    // The request id is t * 1000 + i with i below 100, so division and remainder recover the
    // thread and its index.
    const int t = static_cast<int>(r.message.requestId) / 1000;
    const int i = static_cast<int>(r.message.requestId) % 1000;
    // Each thread's requests in its own order, each with its own record.
    EXPECT_EQ(i, nextOfThread[t]++);
    EXPECT_EQ(r.message.series, 1);
    // Numbers run 1 to 800 without gaps across all threads, in arrival order: each package took
    // one number and none was split or interleaved with another.
    EXPECT_EQ(r.message.number, ++number);
    EXPECT_EQ(r.message.fieldCount, 1);
    // The field header is 0x1004 with length 27 (11 + 16), followed by that thread's own broker
    // and user, so no record mixed with another thread's.
    EXPECT_EQ(r.message.body, Bytes({0x10, 0x04, 0, 27}) + Chars("b" + std::to_string(t), 11) +
                                  Chars("t" + std::to_string(t) + "-" + std::to_string(i), 16));
  }
  EXPECT_TRUE(
      WaitUntil([&] { return m_api->GetSubscriber(2)->GetReceivedCount() == kNotices; }, 10000));
}

}  // namespace
