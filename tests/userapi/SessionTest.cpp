// Session events and package routing against the loopback test front.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "ApiWithFront.h"
#include "CapturedOutput.h"

namespace {

std::string ReadFile(const std::string& file) {
  // A missing file yields an empty string, since a failed stream gives an empty iterator range.
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Chars(const std::string& text, size_t size) {
  std::string out = text.substr(0, size);
  out.resize(size, '\0');
  return out;
}

// The login answer record: TradingDay first, 152 bytes in all.
std::string LoginRecord(const std::string& day) {
  // 9 + 77 + 4 + 4 + 58 = 152 bytes: the trading day in the first 9, then 1 and 2 as big-endian
  // 4-byte values at offsets 86 and 90.
  return Field(0x1003, Chars(day, 9) + std::string(77, '\0') + BigEndian(1, 4) + BigEndian(2, 4) +
                           std::string(58, '\0'));
}

// The field count is passed apart from the body, so each test states how many fields the answer
// declares.
TMessage LoginAnswer(const std::string& body, unsigned short fields) {
  TMessage m;
  m.tid = 0x3001;
  m.requestId = 77;
  m.fieldCount = fields;
  m.body = body;
  return m;
}

class SessionTest : public ApiWithFront {};

TEST_F(SessionTest, NewSessionSendsTheHandshakeFirstThenPublishesSeries1And4) {
  Start([](CTestUserApi* api) { api->SubscribePrivateTopic(kvq_vemi::VOREL_TERT_RESUME); });
  // The first thing the front receives on a new session must be the handshake, before any request.
  const std::vector<TReceived> first = m_front.Received();
  ASSERT_FALSE(first.empty());
  // Version 17, chain 'L', series 0, 0x18658, number 0, one field, 35 bytes,
  // request id 0; the field 0x442B of 31 bytes with the key version text.
  EXPECT_EQ(MessageBytes(first[0].message),
            Bytes({17, 'L', 0, 0, 0, 1, 0x86, 0x58, 0, 0, 0, 0, 0, 1, 0, 35, 0, 0, 0, 0}) +
                Bytes({0x44, 0x2B, 0, 31}) + Chars("API_20171207_V1", 31));

  kvq_vemi::CVorelQdxcUserLogoutField logout;
  memcpy(logout.BrokerID, "broker-0001", 11);  // no terminator: sent as it is
  memcpy(logout.UserID, Chars("user", 16).data(), 16);
  kvq_vemi::CVorelQdxcQryExchangeField exchange;
  memcpy(exchange.ExchangeID, Chars("SHFE", 9).data(), 9);
  // Request id 0x01020304 shows up as the last four header bytes 1, 2, 3, 4 of the dialog message,
  // in big-endian order.
  EXPECT_EQ(m_api->ReqUserLogout(&logout, 0x01020304), 0);
  EXPECT_EQ(m_api->ReqQryExchange(&exchange, 9), 0);
  TReceived dialog, query;
  ASSERT_TRUE(m_front.WaitForTid(0x3002, 5000, &dialog));
  ASSERT_TRUE(m_front.WaitForTid(0x802A, 5000, &query));
  // The dialog request goes on series 1 and the query on series 4, each numbered 1; the length is
  // field header plus record, 4 + 27 = 31 and 4 + 9 = 13.
  EXPECT_EQ(MessageBytes(dialog.message),
            Bytes({17, 'L', 0, 1, 0, 0, 0x30, 0x02, 0, 0, 0, 1, 0, 1, 0, 31, 1, 2, 3, 4}) +
                Bytes({0x10, 0x04, 0, 27}) + "broker-0001" + Chars("user", 16));
  EXPECT_EQ(MessageBytes(query.message),
            Bytes({17, 'L', 0, 4, 0, 0, 0x80, 0x2A, 0, 0, 0, 1, 0, 1, 0, 13, 0, 0, 0, 9}) +
                Bytes({0x07, 0x15, 0, 9}) + Chars("SHFE", 9));
  // The answers come back on series 1 and 4 and are counted there.
  ASSERT_TRUE(WaitUntil([&] { return DispatchCount(0x3003) == 1 && DispatchCount(0x802B) == 1; }));
  EXPECT_TRUE(WaitUntil([&] {
    return m_api->GetSubscriber(1)->GetReceivedCount() == 1 &&
           m_api->GetSubscriber(4)->GetReceivedCount() == 1;
  }));
  // Each answer is dispatched on the series its request travelled on.
  for (const TDispatched& d : m_api->Dispatched()) {
    if (d.tid == 0x3003) {
      EXPECT_EQ(d.series, 1);
    }
    if (d.tid == 0x802B) {
      EXPECT_EQ(d.series, 4);
    }
  }
  // The private subscriber was registered: after the login the topic flows.
  kvq_vemi::CVorelQdxcReqUserLoginField login{};
  // Series 2 only produces counted notices once a login has gone through, so the login precedes
  // the publish.
  EXPECT_EQ(m_api->ReqUserLogin(&login, 1), 0);
  ASSERT_TRUE(m_front.WaitForTid(0x3000, 5000));
  ASSERT_TRUE(WaitUntil([&] { return DispatchCount(0x3001) == 1; }));
  m_front.Publish(2, 0xF001, Field(0x0010, BigEndian(1, 4)));
  EXPECT_TRUE(WaitUntil([&] { return m_api->GetSubscriber(2)->GetReceivedCount() == 1; }));
}

TEST_F(SessionTest, LostSessionPrintsItsLineAndTellsTheApplicationWithoutLocks) {
  // Starting at 1 lets the later check tell that the callback ran: -1 is the refusal the request
  // got from inside the callback.
  std::atomic<int> inside{1};
  m_spi.m_onDisconnected = [&](int) {
    // No library lock is held here: a request finds no session at once.
    kvq_vemi::CVorelQdxcUserLogoutField logout{};
    inside = m_api->ReqUserLogout(&logout, 1);
  };
  // Output is captured before Start, so the regex must match the whole text: exactly one line with
  // the method name, a hex pointer, a padded signed integer and 4097.
  CCapturedOutput out(STDOUT_FILENO);
  Start();
  m_front.Drop();
  ASSERT_TRUE(WaitUntil([&] { return m_spi.Has("OnFrontDisconnected 4097"); }));
  const std::string text = out.Take();
  EXPECT_TRUE(std::regex_match(
      text, std::regex("CVorelQdxcUserApiImplBase::OnSessionDisconnected\\[0x[0-9a-f]+\\]"
                       "\\[ *-?[0-9]+\\]\\[ 4097\\]\n")))
      << text;
  EXPECT_EQ(inside.load(), -1);
  // A new session at once, beginning again with the handshake.
  EXPECT_TRUE(m_front.WaitForTid(kTidHandshake, 5000, nullptr, 2));
  kvq_vemi::CVorelQdxcUserLogoutField logout{};
  // The logout is retried until it returns 0, the sign that the new session is up.
  EXPECT_TRUE(WaitUntil([&] { return m_api->ReqUserLogout(&logout, 2) == 0; }));
}

TEST_F(SessionTest, MalformedFrameEndsTheSessionWithItsReasonAndReconnects) {
  Start();
  ASSERT_TRUE(m_front.SendMalformed());
  // A malformed frame gives its own reason, 8195, instead of 4097 for a dropped connection.
  EXPECT_TRUE(WaitUntil([&] { return m_spi.Has("OnFrontDisconnected 8195"); }));
  EXPECT_TRUE(m_front.WaitForTid(kTidHandshake, 5000, nullptr, 2));
}

TEST_F(SessionTest, HeartbeatWarningReachesTheApplicationWithItsValue) {
  Start();
  // OnSessionWarning is called directly with a null session; 0x2101 turns into OnHeartBeatWarning
  // with its value 61, and 0x2001 produces no call.
  m_api->OnSessionWarning(nullptr, 0x2101, 61);
  m_api->OnSessionWarning(nullptr, 0x2001, 62);
  EXPECT_EQ(m_spi.Calls(), std::vector<std::string>{"OnHeartBeatWarning 61"});
}

TEST_F(SessionTest, LoginAnswerRouting) {
  const std::string privateFile = m_dir + "Private.con";
  const std::string publicFile = m_dir + "Public.con";
  // 20261214 = day 0x42FE with 5 counted.
  std::ofstream(privateFile, std::ios::binary) << std::string("\x42\xFE\x00\x00\x00\x05", 6);
  std::ofstream(m_dir + "TradingDay.con", std::ios::binary)
      << std::string("\x42\xFE\x00\x00\x00\x00", 6);
  Start([](CTestUserApi* api) {
    api->SubscribePrivateTopic(kvq_vemi::VOREL_TERT_RESUME);
    api->SubscribePublicTopic(kvq_vemi::VOREL_TERT_RESUME);
  });
  EXPECT_STREQ(m_api->GetTradingDay(), "20261214");
  CVorelQdxcUserSubscriber* priv = m_api->GetSubscriber(2);
  EXPECT_EQ(priv->GetReceivedCount(), 5);

  // Without RspInfo, or without RspUserLogin: no dispatch, no callback.
  m_front.SendMessage(LoginAnswer(LoginRecord("20261215"), 1));
  m_front.SendMessage(LoginAnswer(CTestFront::RspInfo(0), 1));
  // A login answer with only the login record, or with only the response information, is dropped
  // whole: no dispatch, no callback, trading day unchanged.
  ASSERT_TRUE(Marker());
  EXPECT_EQ(DispatchCount(0x3001), 0);
  EXPECT_TRUE(m_spi.Calls().empty());
  EXPECT_STREQ(m_api->GetTradingDay(), "20261214");

  // An error: dispatched, nothing moves.
  m_front.SendMessage(LoginAnswer(LoginRecord("20261215") + CTestFront::RspInfo(3), 2));
  // An answer carrying error 3 is dispatched and reaches the application with the record's day,
  // yet neither the trading day nor the count of 5 changes.
  ASSERT_TRUE(Marker());
  EXPECT_EQ(DispatchCount(0x3001), 1);
  EXPECT_EQ(m_spi.Calls(), std::vector<std::string>{"OnRspUserLogin 20261215 3 77 1"});
  EXPECT_STREQ(m_api->GetTradingDay(), "20261214");
  EXPECT_EQ(priv->GetReceivedCount(), 5);

  // The same day: nothing moves.
  m_front.SendMessage(LoginAnswer(LoginRecord("20261214") + CTestFront::RspInfo(0), 2));
  // A successful answer for the day already held changes nothing: the count stays 5 and the file
  // keeps its bytes.
  ASSERT_TRUE(Marker());
  EXPECT_EQ(priv->GetReceivedCount(), 5);
  EXPECT_EQ(ReadFile(privateFile), std::string("\x42\xFE\x00\x00\x00\x05", 6));

  // A new day: "TradingDay", "Private" and "Public" take its phase (20261215
  // is day 0x42FF), their counts restart; the answer counters do not move.
  m_front.SendMessage(LoginAnswer(LoginRecord("20261215") + CTestFront::RspInfo(0), 2));
  // On a new day all three files are rewritten with the new day's prefix and a count of 0, while
  // DialogRsp.con stays all zeros.
  ASSERT_TRUE(Marker());
  EXPECT_STREQ(m_api->GetTradingDay(), "20261215");
  EXPECT_EQ(priv->GetReceivedCount(), 0);
  const std::string newDay("\x42\xFF\x00\x00\x00\x00", 6);
  EXPECT_EQ(ReadFile(privateFile), newDay);
  EXPECT_EQ(ReadFile(publicFile), newDay);
  EXPECT_EQ(ReadFile(m_dir + "TradingDay.con"), newDay);
  EXPECT_EQ(ReadFile(m_dir + "DialogRsp.con"), std::string(6, '\0'));
}

TEST_F(SessionTest, GroupNoticeIsNeverDispatchedAndDepthDataCarriesItsRequestId) {
  Start();
  TMessage group;
  group.tid = 0x3012;
  group.fieldCount = 1;
  group.body = Field(0x4017, std::string(70, '\0'));
  m_front.SendMessage(group);
  TMessage depth;
  depth.tid = 0xF101;
  depth.requestId = 0x12345678;
  m_front.SendMessage(depth);
  ASSERT_TRUE(Marker());
  // The group notice 0x3012 is never dispatched; depth data takes its series from the low 16 bits
  // of its request id, 0x12345678 giving 0x5678.
  EXPECT_EQ(DispatchCount(0x3012), 0);
  ASSERT_EQ(DispatchCount(0xF101), 1);
  for (const TDispatched& d : m_api->Dispatched()) {
    if (d.tid == 0xF101) {
      EXPECT_EQ(d.series, 0x5678);
    }
  }
}

}  // namespace
