// The query flow control on a live session, with the time given by the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ApiWithFront.h"
#include "support/ManualClock.h"

namespace {

const unsigned int kTidQryExchange = 0x802A;
const unsigned int kTidRspQryExchange = 0x802B;

class QueryControlTest : public ApiWithFront {
 protected:
  int Query(int requestId) {
    kvq_vemi::CVorelQdxcQryExchangeField exchange{};
    return m_api->ReqQryExchange(&exchange, requestId);
  }
  // Waits until the front has answered n queries and the API took them.
  bool Answered(int n) {
    return WaitUntil([&] { return m_api->GetSubscriber(4)->GetReceivedCount() == n; });
  }
  CManualClock m_clock{1700000000};
};

TEST_F(QueryControlTest, OneOutstandingUntilThirtySecondsHavePassed) {
  m_front.SetAnswerRequests(false);
  Start(nullptr, &m_clock);
  EXPECT_EQ(Query(1), 0);
  EXPECT_EQ(Query(2), CVorelQdxcUserApiImplBase::kQueryOutstanding);
  m_clock.AdvanceMs(30000);
  EXPECT_EQ(Query(3), CVorelQdxcUserApiImplBase::kQueryOutstanding);
  m_clock.AdvanceMs(1000);
  EXPECT_EQ(Query(4), 0);
  // Dialog requests are not limited.
  kvq_vemi::CVorelQdxcQueryMaxOrderVolumeField volume{};
  EXPECT_EQ(m_api->ReqQueryMaxOrderVolume(&volume, 5), 0);
}

TEST_F(QueryControlTest, OnlyTheLastPackageOfAQueryAnswerRetiresIt) {
  // The first query is answered in two packages that are not last.
  m_front.SetAnswerer(kTidQryExchange, [](const TMessage& request) {
    if (request.requestId != 1) return std::vector<TMessage>{};
    TMessage part;
    part.series = 4;
    part.tid = request.tid + 1;
    part.chain = 'C';
    part.fieldCount = 1;
    part.body = CTestFront::RspInfo(0);
    return std::vector<TMessage>{part, part};
  });
  Start(nullptr, &m_clock);
  EXPECT_EQ(Query(1), 0);
  ASSERT_TRUE(Answered(2));
  m_clock.AdvanceMs(1000);
  EXPECT_EQ(Query(2), CVorelQdxcUserApiImplBase::kQueryOutstanding);
  // A last package on the dialog series does not count for queries.
  TMessage dialogLast;
  dialogLast.series = 1;
  dialogLast.number = 1;
  dialogLast.tid = 0x3003;
  m_front.SendMessage(dialogLast);
  ASSERT_TRUE(WaitUntil([&] { return m_api->GetSubscriber(1)->GetReceivedCount() == 1; }));
  EXPECT_EQ(Query(3), CVorelQdxcUserApiImplBase::kQueryOutstanding);
  TMessage last;
  last.series = 4;
  last.number = 3;
  last.tid = kTidRspQryExchange;
  m_front.SendMessage(last);
  ASSERT_TRUE(Answered(3));
  EXPECT_EQ(Query(4), 0);
}

TEST_F(QueryControlTest, ANewSessionClearsTheCounters) {
  m_front.SetAnswerRequests(false);
  Start(nullptr, &m_clock);
  EXPECT_EQ(Query(1), 0);
  EXPECT_EQ(Query(2), CVorelQdxcUserApiImplBase::kQueryOutstanding);
  m_front.Drop();
  ASSERT_TRUE(m_front.WaitForTid(kTidHandshake, 5000, nullptr, 2));
  // Same second, the old query unanswered: accepted on the new session.
  EXPECT_TRUE(WaitUntil([&] { return Query(3) != CVorelQdxcUserApiImplBase::kNoSession; }));
  TReceived query;
  EXPECT_TRUE(m_front.WaitForTid(kTidQryExchange, 5000, &query, 2));
  EXPECT_EQ(query.message.requestId, 3u);
}

struct RateCase {
  int queryFreq;  // below -1000: the login answer carries none
  std::vector<int> results;  // of queries in one second, each answered before the next
};

TEST(QueryRateTest, PerSecondLimitFromTheLoginAnswer) {
  const RateCase cases[] = {
      {-100000, {0, -3}},  // the limit before any QueryFreq: 1
      {0, {0, -3}},        // 0 still lets the first query of a second through
      {2, {0, 0, -3}},
      {-1, {0, 0, 0, 0}},  // compared unsigned: no limit
  };
  for (const RateCase& c : cases) {
    TempDirectory temp;
    CTestFront front(50);
    CManualClock clock(1700000000);
    CTestUserApi* api = CTestUserApi::Create((temp.path() + "/").c_str(), false, false, &clock);
    front.SetQueryFreq(c.queryFreq);
    api->RegisterFront(const_cast<char*>(front.Location().c_str()));
    api->Init();
    ASSERT_TRUE(front.WaitForTid(0x18658, 5000));
    kvq_vemi::CVorelQdxcReqUserLoginField login{};
    EXPECT_EQ(api->ReqUserLogin(&login, 1), 0);
    ASSERT_TRUE(WaitUntil([&] {
      for (const TDispatched& d : api->Dispatched()) {
        if (d.tid == 0x3001) return true;
      }
      return false;
    }));
    std::vector<int> results;
    int answered = 0;
    for (size_t i = 0; i < c.results.size(); ++i) {
      kvq_vemi::CVorelQdxcQryExchangeField exchange{};
      results.push_back(api->ReqQryExchange(&exchange, static_cast<int>(i)));
      if (results.back() == 0) {
        ++answered;
        EXPECT_TRUE(WaitUntil([&] { return api->GetSubscriber(4)->GetReceivedCount() == answered; }));
      }
    }
    EXPECT_EQ(results, c.results) << "QueryFreq " << c.queryFreq;
    api->Release();
  }
}

}  // namespace
