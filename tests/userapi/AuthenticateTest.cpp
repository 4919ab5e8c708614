// Client authentication against the loopback test front: the request, the
// challenge the library answers by itself, and the result callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ApiWithFront.h"
#include "CallbackRecorder.h"
#include "FrontCrypto.h"

namespace {

using callback_recorder::CCallbackRecorder;
using callback_recorder::TCall;

const unsigned int kTidAuthenticate = 0x3010;
const unsigned int kTidRspAuthenticate = 0x3011;
// Offsets in the AuthenticationInfo field (0x1012, 238 bytes) behind its
// 4-byte field header.
const size_t kAuthInfoAt = 4 + 38;
const size_t kIsResultAt = 4 + 167;

std::string Chars(const std::string& text, size_t size) {
  std::string out = text.substr(0, size);
  out.resize(size, '\0');
  return out;
}

// The front's AuthenticationInfo field.
std::string AuthField(const std::string& authInfo, int isResult) {
  return Field(0x1012, Chars("front-brkr", 11) + Chars("front-user", 16) + Chars("front-prod", 11) +
                           Chars(authInfo, 129) + BigEndian(static_cast<unsigned int>(isResult), 4) +
                           Chars("front-app", 33) + "7" + Chars("10.1.2.3", 33));
}

// On series 1 as an answer of the front's dialog; series 0 when the test
// sends it by itself (unnumbered).
TMessage AuthAnswer(const std::string& fields, unsigned short count, unsigned int requestId,
                    unsigned char chain = 'L', unsigned short series = 1) {
  TMessage m;
  m.series = series;
  m.tid = kTidRspAuthenticate;
  m.requestId = requestId;
  m.chain = chain;
  m.fieldCount = count;
  m.body = fields;
  return m;
}

const char kChallenge[] =
    "The front's challenge text, one hundred and twenty-eight characters long, "
    "made of eight blocks of sixteen bytes each, exactly!!!";

class AuthenticateTest : public ApiWithFront {
 protected:
  void SetUp() override {
    static_assert(sizeof kChallenge == 129, "a challenge of 128 characters");
    Start([this](CTestUserApi* api) { api->RegisterSpi(&m_calls); });
  }
  std::vector<TReceived> Requests() {
    std::vector<TReceived> out;
    for (const TReceived& r : m_front.Received()) {
      if (r.message.tid == kTidAuthenticate) out.push_back(r);
    }
    return out;
  }
  int Authenticate(const std::string& code, int requestId) {
    kvq_vemi::CVorelQdxcReqAuthenticateField request{};
    memcpy(request.BrokerID, "broker-0001", 11);  // no terminator
    memcpy(request.UserID, "user-with-16-chr", 16);
    memcpy(request.UserProductInfo, "product", 7);
    memcpy(request.AuthCode, code.data(), std::min<size_t>(code.size(), 17));
    memcpy(request.AppID, "client_app_1.0", 14);
    return m_api->ReqAuthenticate(&request, requestId);
  }
  // The front challenges the first request and checks the answer to it.
  void ChallengeThenCheck(const std::string& challenge, const std::string& code) {
    m_front.SetAnswerer(kTidAuthenticate, [=](const TMessage& request) {
      const int isResult = static_cast<int>(
          static_cast<unsigned char>(request.body[kIsResultAt + 3]));
      const std::string authInfo = request.body.substr(kAuthInfoAt, 129);
      if (authInfo[0] == '\0' && isResult == 0) {
        return std::vector<TMessage>{AuthAnswer(AuthField(challenge, 0) + CTestFront::RspInfo(0), 2,
                                                request.requestId + 100)};
      }
      const bool good = authInfo == FrontAuthAnswer(code, challenge) + '\0';
      return std::vector<TMessage>{AuthAnswer(
          AuthField("", 1) + CTestFront::RspInfo(good ? 0 : 63, "auth"), 2, request.requestId)};
    });
  }
  CCallbackRecorder m_calls;
};

TEST_F(AuthenticateTest, RequestCarriesAppType4AndNoAuthCode) {
  m_front.SetAnswerRequests(false);
  ASSERT_EQ(Authenticate("secret-code-0001", 12), 0);
  TReceived request;
  ASSERT_TRUE(m_front.WaitForTid(kTidAuthenticate, 5000, &request));
  // Series 1, one field of 238 bytes: each text cut to its size less one.
  EXPECT_EQ(MessageBytes(request.message).substr(0, 20),
            Bytes({17, 'L', 0, 1, 0, 0, 0x30, 0x10, 0, 0, 0, 1, 0, 1, 0, 242, 0, 0, 0, 12}));
  EXPECT_EQ(request.message.body,
            Field(0x1012, Chars("broker-000", 11) + Chars("user-with-16-ch", 16) +
                              Chars("product", 11) + std::string(129, '\0') + BigEndian(0, 4) +
                              Chars("client_app_1.0", 33) + "4" + std::string(33, '\0')));
}

struct TCodeCase {
  std::string code;   // as the caller gives it (17 bytes at most, maybe unterminated)
  std::string key;    // what the front keys with
  std::string challenge;
};

TEST_F(AuthenticateTest, ChallengeIsAnsweredWithTheCodeAndTheResultReachesTheApplication) {
  const TCodeCase cases[] = {
      {"abc", "abc", kChallenge},                                 // zero-padded key
      {"0123456789abcdefX", "0123456789abcdef", kChallenge},      // cut to 16
      {"0123456789abcdef", "0123456789abcdef", "short challenge"},  // text zero-filled
      {"", "", kChallenge},                                       // empty: all zero bytes
  };
  int requestId = 20;
  for (const TCodeCase& c : cases) {
    ++requestId;
    m_calls.Clear();
    ChallengeThenCheck(c.challenge, c.key);
    const size_t before = Requests().size();
    ASSERT_EQ(Authenticate(c.code, requestId), 0);
    ASSERT_TRUE(m_calls.WaitFor([](const std::vector<TCall>& calls) { return !calls.empty(); }, 5000));
    const std::vector<TReceived> requests = Requests();
    ASSERT_EQ(requests.size(), before + 2);
    // The answer: the front's own record with the code in AuthInfo, through
    // the dialog flow, with the challenge's request id.
    const TMessage& answer = requests.back().message;
    EXPECT_EQ(answer.series, 1);
    EXPECT_EQ(answer.requestId, static_cast<unsigned int>(requestId + 100));
    const std::string code = FrontAuthAnswer(c.key, c.challenge);
    EXPECT_EQ(answer.body, AuthField(code, 0)) << c.code;
    for (char ch : code) EXPECT_TRUE(isalnum(static_cast<unsigned char>(ch)));
    // Only the result is called back: the front agreed.
    const std::vector<TCall> calls = m_calls.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "OnRspAuthenticate");
    EXPECT_EQ(calls[0].errorId, 0) << c.code;
    EXPECT_TRUE(calls[0].isLast);
    auto record = CCallbackRecorder::RecordAs<kvq_vemi::CVorelQdxcRspAuthenticateField>(calls[0]);
    EXPECT_STREQ(record.AppID, "front-app");
    EXPECT_EQ(record.AppType, '7');
  }
}

TEST_F(AuthenticateTest, EveryChallengeIsAnsweredWhileAnAuthenticationWaits) {
  m_front.SetAnswerRequests(false);
  // The challenge handled, then a logout through the dialog flow received:
  // an answer to the challenge would have gone before it.
  int logouts = 0;
  auto challenge = [&](unsigned int requestId) {
    m_front.SendMessage(
        AuthAnswer(AuthField(kChallenge, 0) + CTestFront::RspInfo(0), 2, requestId, 'L', 0));
    ASSERT_TRUE(Marker());
    kvq_vemi::CVorelQdxcUserLogoutField logout{};
    ASSERT_EQ(m_api->ReqUserLogout(&logout, 0), 0);
    ++logouts;
    ASSERT_TRUE(m_front.WaitFor(
        [&](const std::vector<TReceived>& received) {
          int n = 0;
          for (const TReceived& r : received) n += r.message.tid == 0x3002;
          return n == logouts;
        },
        5000));
  };
  // Unsolicited: before any authentication.
  challenge(1);
  EXPECT_EQ(Requests().size(), 0u);
  // An authentication waits: each of two challenges is answered with the
  // same key.
  ASSERT_EQ(Authenticate("code", 2), 0);
  challenge(2);
  challenge(2);
  std::vector<TReceived> requests = Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(requests[i].message.body, AuthField(FrontAuthAnswer("code", kChallenge), 0)) << i;
  }
  // A result ends the authentication: a challenge after it goes unanswered.
  m_front.SendMessage(AuthAnswer(AuthField("", 1) + CTestFront::RspInfo(0), 2, 2, 'L', 0));
  challenge(2);
  EXPECT_EQ(Requests().size(), 3u);
  // Only the result reached the application.
  EXPECT_EQ(m_calls.CallsOf("OnRspAuthenticate").size(), 1u);
}

TEST_F(AuthenticateTest, ResultCallbacksFollowTheLastRecordRule) {
  struct TShape {
    std::string fields;
    unsigned short count;
    unsigned char chain;
    bool hasRecord;
    bool hasInfo;
    bool last;
  };
  const TShape shapes[] = {
      // Two results in a last package: one callback, for the first, not last.
      {AuthField("", 1) + AuthField("", 2) + CTestFront::RspInfo(0), 3, 'L', true, true, false},
      {AuthField("", 1) + CTestFront::RspInfo(0), 2, 'C', true, true, false},
      {AuthField("", 1), 1, 'L', true, false, true},
      {"", 0, 'L', false, false, true},
      {CTestFront::RspInfo(5), 1, 'L', false, true, true},
  };
  for (const TShape& s : shapes) {
    m_calls.Clear();
    m_front.SendMessage(AuthAnswer(s.fields, s.count, 9, s.chain, 0));
    ASSERT_TRUE(Marker());
    const std::vector<TCall> calls = m_calls.CallsOf("OnRspAuthenticate");
    ASSERT_EQ(calls.size(), 1u) << &s - shapes;
    EXPECT_EQ(calls[0].hasRecord, s.hasRecord) << &s - shapes;
    EXPECT_EQ(calls[0].hasRspInfo, s.hasInfo) << &s - shapes;
    EXPECT_EQ(calls[0].isLast, s.last) << &s - shapes;
    EXPECT_EQ(calls[0].requestId, 9);
  }
}

TEST(AuthenticateWithoutSessionTest, ReturnsMinusOne) {
  TempDirectory temp;
  CTestUserApi* api = CTestUserApi::Create((temp.path() + "/").c_str());
  kvq_vemi::CVorelQdxcReqAuthenticateField request{};
  memcpy(request.AuthCode, "code", 4);
  EXPECT_EQ(api->ReqAuthenticate(&request, 1), -1);
  api->Release();
}

}  // namespace
