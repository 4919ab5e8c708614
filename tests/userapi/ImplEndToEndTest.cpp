// Requests and their answers through the loopback front: a query answered in
// two packages, an order insert answered and followed by its notices on the
// private topic, and a request made from inside a callback.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "dictionary/QdxData.h"
#include "userapi/ImplWithFront.h"

namespace {

using callback_recorder::TCall;

// One field of a record, by the front's hand-written field layout.
template <class TField>
std::string FieldOf(const TField& record) {
  // The stream is sized by the record's own describe and zero-filled before StructToStream writes
  // into it, then wrapped as one field under the describe's field ID.
  std::string stream(TField::m_Describe.GetStreamSize(), '\0');
  TField::m_Describe.StructToStream(&record, &stream[0]);
  return Field(TField::m_Describe.GetFieldID(), stream);
}

std::string OrderWithVolume(int volume) {
  CQDXOrderField order;
  // Zeroing the whole record leaves the volume as the only value set, so it is the one thing the
  // tests read back to tell packages apart.
  memset(&order, 0, sizeof order);
  order.VolumeTotalOriginal = volume;
  return FieldOf(order);
}

// Only series, tid, chain, body and field count are set here; the field count must match the
// fields put in the body.
TMessage Answer(unsigned short series, unsigned int tid, unsigned char chain, const std::string& body,
                unsigned short fields) {
  TMessage m;
  m.series = series;
  m.tid = tid;
  m.chain = chain;
  m.body = body;
  m.fieldCount = fields;
  return m;
}

class ImplEndToEndTest : public ImplWithFront {};

// The two packages carry chain 'C' then 'L', so only the second callback is expected to be marked
// last. Each has two fields: an order and the response information.
TEST_F(ImplEndToEndTest, QueryAnsweredInTwoPackagesReleasesTheFlowControl) {
  // ReqQryOrder 0x8000, answered by 0x8001 on the query series.
  m_front.SetAnswerer(0x8000, [](const TMessage&) {
    return std::vector<TMessage>{
        Answer(4, 0x8001, 'C', OrderWithVolume(1) + CTestFront::RspInfo(0), 2),
        Answer(4, 0x8001, 'L', OrderWithVolume(2) + CTestFront::RspInfo(0), 2)};
  });
  Start();
  kvq_vemi::CVorelQdxcQryOrderField query{};
  ASSERT_EQ(m_api->ReqQryOrder(&query, 21), 0);
  TReceived sent;
  ASSERT_TRUE(m_front.WaitForTid(0x8000, kWaitMs, &sent));
  EXPECT_EQ(sent.message.series, 4);
  ASSERT_TRUE(WaitForCalls("OnRspQryOrder", 2));
  const std::vector<TCall> calls = m_recorder.CallsOf("OnRspQryOrder");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FALSE(calls[0].isLast);
  EXPECT_TRUE(calls[1].isLast);
  EXPECT_EQ(calls[1].requestId, 21);
  EXPECT_EQ(callback_recorder::CCallbackRecorder::RecordAs<CQDXOrderField>(calls[1]).VolumeTotalOriginal, 2);
  // The answer retired the query: a next one in the next second goes out.
  m_clock.AdvanceMs(1000);
  EXPECT_EQ(m_api->ReqQryOrder(&query, 22), 0);
}

TEST_F(ImplEndToEndTest, OrderInsertIsAnsweredThenNoticedOnThePrivateTopic) {
  m_front.SetAnswerer(0x4000, [](const TMessage& request) {
    // The answer echoes the request's own order field followed by a zero response information,
    // hence two fields; the recorded volume of 3 comes back this way.
    return std::vector<TMessage>{Answer(1, 0x4001, 'L', request.body + CTestFront::RspInfo(0), 2)};
  });
  // The private topic is subscribed before Start; notices on series 2 are expected to reach the
  // callbacks only because of this.
  Start([](CImplUnderTest* api) { api->SubscribePrivateTopic(kvq_vemi::VOREL_TERT_RESTART); });
  kvq_vemi::CVorelQdxcInputOrderField order{};
  order.VolumeTotalOriginal = 3;
  ASSERT_EQ(m_api->ReqOrderInsert(&order, 31), 0);
  ASSERT_TRUE(WaitForCalls("OnRspOrderInsert", 1));

  CQDXTradeField trade;
  memset(&trade, 0, sizeof trade);
  trade.Volume = 3;
  // The notices are numbered 1 and 2 in turn on series 2; the test then expects them as OnRtnOrder
  // then OnRtnTrade, after the insert's answer.
  TMessage orderNotice = Answer(2, 0xf001, 'L', OrderWithVolume(3), 1);
  orderNotice.number = 1;
  TMessage tradeNotice = Answer(2, 0xf002, 'L', FieldOf(trade), 1);
  tradeNotice.number = 2;
  ASSERT_TRUE(m_front.SendMessage(orderNotice));
  ASSERT_TRUE(m_front.SendMessage(tradeNotice));
  ASSERT_TRUE(WaitForCalls("OnRtnTrade", 1));

  std::vector<std::string> order_of_calls;
  for (const TCall& call : m_recorder.Calls()) order_of_calls.push_back(call.name);
  EXPECT_EQ(order_of_calls,
            (std::vector<std::string>{"OnRspOrderInsert", "OnRtnOrder", "OnRtnTrade"}));
  const std::vector<TCall> answers = m_recorder.CallsOf("OnRspOrderInsert");
  EXPECT_EQ(answers[0].requestId, 31);
  EXPECT_TRUE(answers[0].isLast);
  EXPECT_EQ(callback_recorder::CCallbackRecorder::RecordAs<CQDXInputOrderField>(answers[0]).VolumeTotalOriginal, 3);
  EXPECT_EQ(callback_recorder::CCallbackRecorder::RecordAs<CQDXTradeField>(m_recorder.CallsOf("OnRtnTrade")[0]).Volume, 3);
}

TEST_F(ImplEndToEndTest, RequestFromInsideACallbackIsSent) {
  m_front.SetAnswerer(0x4000, [](const TMessage& request) {
    return std::vector<TMessage>{Answer(1, 0x4001, 'L', request.body + CTestFront::RspInfo(0), 2)};
  });
  // The first answer's callback sends the second order on the reactor thread.
  std::atomic<int> inside{-9};
  m_recorder.afterCall = [&](const TCall& call) {
    // Matching request 1 alone keeps the second answer's callback from sending a third order.
    if (call.name == "OnRspOrderInsert" && call.requestId == 1) {
      kvq_vemi::CVorelQdxcInputOrderField next{};
      inside = m_api->ReqOrderInsert(&next, 2);
    }
  };
  Start();
  kvq_vemi::CVorelQdxcInputOrderField order{};
  ASSERT_EQ(m_api->ReqOrderInsert(&order, 1), 0);
  // The second answer proves the request made on the reactor thread was sent and answered without
  // blocking that thread.
  ASSERT_TRUE(WaitForCalls("OnRspOrderInsert", 2)) << "the inner request was lost or hangs";
  EXPECT_EQ(inside, 0);
  const std::vector<TCall> answers = m_recorder.CallsOf("OnRspOrderInsert");
  EXPECT_EQ(answers[1].requestId, 2);
}

}  // namespace
