// The sub-trader over a user API connected to the loopback test front: by the
// AppType of the authentication answer, a system-information submission
// (0x18657) goes out directly just before the login (0x3000), or the login
// goes out alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FixedMachine.h"
#include "RecordingSubTraderSpi.h"
#include "SubTraderUnderTest.h"
#include "support/BoundedWait.h"
#include "support/TempDirectory.h"
#include "support/TestFront.h"
#include "support/TestKeys.h"
#include "userapi/TestUserApi.h"
#include "vorelqdxc/VorelQdxcSystemInfo.h"

namespace {

constexpr unsigned int kTidHandshake = 0x18658;
constexpr unsigned int kTidVerifyKey = 0x1865A;
constexpr unsigned int kTidAuthenticate = 0x3010;
constexpr unsigned int kTidAuthenticateAnswer = 0x3011;
constexpr unsigned int kTidLogin = 0x3000;
constexpr unsigned int kTidSubmit = 0x18657;
constexpr int kWaitMs = 5000;

std::string Chars(const std::string& text, size_t size) {
  std::string out = text.substr(0, size);
  out.resize(size, '\0');
  return out;
}

// AuthenticationInfo (0x1012, 238 bytes): BrokerID char[11], UserID
// char[16], UserProductInfo char[11], AuthInfo char[129], IsResult int,
// AppID char[33], AppType char, ClientIPAddress char[33].
std::string AuthenticationResult(char appType) {
  return Field(0x1012, Chars("9999", 11) + Chars("trader", 16) + Chars("", 11) + Chars("", 129) +
                           BigEndian(1, 4) + Chars("app", 33) + std::string(1, appType) +
                           Chars("", 33));
}

// The submitted UserSystemInfo field (0x442A, 550 bytes) taken apart:
// BrokerID char[11], UserID char[16], ClientSystemInfoLen int,
// ClientSystemInfo char[273], OldClientPublicIP char[16], ClientIPPort int,
// ClientLoginTime char[9], ClientAppID char[33], ClientPublicIP char[33],
// ClientLoginRemark char[151].
struct TSubmitted {
  std::string brokerId;
  std::string userId;
  unsigned int length = 0;
  std::string systemInfo;  // the 273 bytes
  unsigned int port = 0;
  std::string appId;
};

bool TakeSubmitted(const TMessage& message, TSubmitted* out) {
  const std::string& body = message.body;
  if (body.size() != 4 + 550 || body.compare(0, 4, BigEndian(0x442A, 2) + BigEndian(550, 2)) != 0) {
    return false;
  }
  auto text = [&](size_t at, size_t size) {
    const char* start = body.c_str() + 4 + at;
    return std::string(start, strnlen(start, size));
  };
  auto number = [&](size_t at) {
    unsigned int value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(body[4 + at + i]);
    return value;
  };
  out->brokerId = text(0, 11);
  out->userId = text(11, 16);
  out->length = number(27);
  out->systemInfo = body.substr(4 + 31, 273);
  out->port = number(31 + 273 + 16);
  out->appId = text(31 + 273 + 16 + 4 + 9, 33);
  return true;
}

// The text under the record's RSA block, with the collect-data private half.
std::string CollectedText(const TSubmitted& submitted) {
  const auto plain = DecryptCollectData(
      reinterpret_cast<const unsigned char*>(submitted.systemInfo.data()) + 8, 256);
  return std::string(plain.begin(), plain.end());
}

std::string Header(const TSubmitted& submitted) { return submitted.systemInfo.substr(0, 8); }

class SubTraderFrontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_front.Ready());
    m_front.SetAnswerer(kTidAuthenticate, [this](const TMessage&) {
      TMessage answer;
      answer.tid = kTidAuthenticateAnswer;
      answer.fieldCount = 2;
      answer.body = AuthenticationResult(m_appType) + CTestFront::RspInfo(0);
      return std::vector<TMessage>{answer};
    });
    m_api = new CQdxcSubTraderApiImpl(CTestUserApi::Create(m_dir.c_str()));
    m_spi.appTypeNow = [this] { return m_api->GetAppType(); };
    m_api->RegisterSpi(&m_spi);
    m_api->RegisterFront(const_cast<char*>(m_front.Location().c_str()));
    m_api->Init();
    ASSERT_TRUE(WaitUntil([&] { return Count("OnFrontConnected") == 1; }, kWaitMs))
        << "no handshake";
  }

  void TearDown() override {
    if (m_api != nullptr) m_api->Release();
  }

  // The front answers the authentication with appType; waits until the
  // sub-trader has passed the answer on.
  void Authenticate(char appType) {
    m_appType = appType;
    const size_t before = Count("OnRspAuthenticate");
    kvq_vemi::CVorelQdxcReqAuthenticateField request = {};
    strcpy(request.BrokerID, "9999");
    strcpy(request.UserID, "trader");
    ASSERT_EQ(m_api->ReqAuthenticate(&request, 1), 0);
    ASSERT_TRUE(WaitUntil([&] { return Count("OnRspAuthenticate") > before; }, kWaitMs))
        << "no authentication answer";
    EXPECT_EQ(m_spi.Calls().back().appType, appType);
  }

  // Logs in and waits for the login to arrive; the tids the front received
  // since the previous login, in order.
  std::vector<unsigned int> Login(const char* broker, const char* user) {
    const int logins = CountReceived(kTidLogin);
    kvq_vemi::CVorelQdxcReqUserLoginField login = {};
    strcpy(login.BrokerID, broker);
    strcpy(login.UserID, user);
    strcpy(login.Password, "secret");
    EXPECT_EQ(m_api->ReqUserLogin(&login, 2), 0);
    EXPECT_TRUE(m_front.WaitFor(
        [&](const std::vector<TReceived>& received) {
          return CountTid(received, kTidLogin) > logins;
        },
        kWaitMs))
        << "no login";
    return TidsUpToLogin(logins);
  }

  // The tids received after the login numbered index - 1 (counted from 0)
  // up to the login numbered index, without the handshake's and the
  // authentication's.
  std::vector<unsigned int> TidsUpToLogin(int index) {
    std::vector<unsigned int> tids;
    int seen = 0;
    for (const TReceived& r : m_front.Received()) {
      const unsigned int tid = r.message.tid;
      if (tid == kTidHandshake || tid == kTidVerifyKey || tid == kTidAuthenticate) continue;
      tids.push_back(tid);
      if (tid != kTidLogin) continue;
      if (seen++ == index) return tids;
      tids.clear();
    }
    return tids;
  }

  // The last submission received, directly before its login on series 0.
  TSubmitted LastSubmission() {
    TSubmitted submitted;
    const std::vector<TReceived> received = m_front.Received();
    for (size_t i = 1; i < received.size(); ++i) {
      if (received[i].message.tid != kTidLogin || received[i - 1].message.tid != kTidSubmit) continue;
      EXPECT_EQ(received[i - 1].message.series, 0);
      EXPECT_EQ(received[i - 1].session, received[i].session);
      EXPECT_TRUE(TakeSubmitted(received[i - 1].message, &submitted));
    }
    return submitted;
  }

  static int CountTid(const std::vector<TReceived>& received, unsigned int tid) {
    int n = 0;
    for (const TReceived& r : received) n += r.message.tid == tid;
    return n;
  }
  int CountReceived(unsigned int tid) { return CountTid(m_front.Received(), tid); }
  size_t Count(const std::string& name) {
    size_t n = 0;
    for (const TSubTraderCall& call : m_spi.Calls()) n += call.name == name;
    return n;
  }

  CFixedMachine m_machine;
  TempDirectory m_temp;
  const std::string m_dir = m_temp.path() + "/";
  CTestFront m_front{50};
  CRecordingSubTraderSpi m_spi;
  CQdxcSubTraderApiImpl* m_api = nullptr;
  char m_appType = '4';
};

using TTids = std::vector<unsigned int>;

TEST_F(SubTraderFrontTest, AppTypeOneSubmitsAFreshCollectionBeforeEachLogin) {
  Authenticate('1');
  EXPECT_EQ(Login("9999", "trader"), (TTids{kTidSubmit, kTidLogin}));
  const TSubmitted first = LastSubmission();
  EXPECT_EQ(first.brokerId, "9999");
  EXPECT_EQ(first.userId, "trader");
  EXPECT_EQ(first.length, 264u);
  EXPECT_EQ(Header(first), std::string("\x01" "3\x18\x03\x05\x09\x07\x02", 8));
  EXPECT_EQ(CollectedText(first).rfind("2@2024-03-05 09:07:02@", 0), 0u) << CollectedText(first);

  m_machine.SetClock(24, 3, 5, 9, 8, 30);
  EXPECT_EQ(Login("9999", "second"), (TTids{kTidSubmit, kTidLogin}));
  const TSubmitted second = LastSubmission();
  EXPECT_EQ(second.userId, "second");
  EXPECT_EQ(Header(second), std::string("\x01" "3\x18\x03\x05\x09\x08\x1e", 8));
  EXPECT_EQ(CollectedText(second).rfind("2@2024-03-05 09:08:30@", 0), 0u);
}

TEST_F(SubTraderFrontTest, AppTypeTwoSubmitsTheRegisteredRecordWithTheLoginsIds) {
  Authenticate('2');
  kvq_vemi::CVorelQdxcUserSystemInfoField record = {};
  strcpy(record.BrokerID, "0000");
  KVQ_GetSystemInfo(record.ClientSystemInfo, record.ClientSystemInfoLen);
  record.ClientIPPort = 50123;
  strcpy(record.ClientAppID, "client_app_1.0");
  ASSERT_EQ(m_api->RegisterUserSystemInfo(&record), 0);

  EXPECT_EQ(Login("9999", "trader"), (TTids{kTidSubmit, kTidLogin}));
  const TSubmitted submitted = LastSubmission();
  EXPECT_EQ(submitted.brokerId, "9999");
  EXPECT_EQ(submitted.userId, "trader");
  EXPECT_EQ(submitted.port, 50123u);
  EXPECT_EQ(submitted.appId, "client_app_1.0");
  // The header went out opened.
  EXPECT_EQ(Header(submitted), std::string("\x01" "3\x18\x03\x05\x09\x07\x02", 8));
  EXPECT_EQ(CollectedText(submitted).rfind("2@2024-03-05 09:07:02@", 0), 0u);
}

TEST_F(SubTraderFrontTest, LoginAloneForTheOtherAppTypes) {
  for (char appType : {'2', '3', '4'}) {
    SCOPED_TRACE(appType);
    Authenticate(appType);
    EXPECT_EQ(Login("9999", "trader"), TTids{kTidLogin});
  }
}

TEST_F(SubTraderFrontTest, LoginAloneBeforeAnyAuthentication) {
  EXPECT_EQ(Login("9999", "trader"), TTids{kTidLogin});
}

TEST_F(SubTraderFrontTest, LoginAloneAfterALostConnection) {
  Authenticate('1');
  m_front.Drop();
  ASSERT_TRUE(WaitUntil([&] { return m_spi.Has("OnFrontDisconnected"); }, kWaitMs));
  EXPECT_EQ(m_api->GetAppType(), '4');
  ASSERT_TRUE(WaitUntil([&] { return Count("OnFrontConnected") == 2; }, kWaitMs))
      << "no new session";
  EXPECT_EQ(Login("9999", "trader"), TTids{kTidLogin});
  EXPECT_EQ(CountReceived(kTidSubmit), 0);
}

}  // namespace
