// The sub-trader API as CreateQdxcSubTraderApi makes it, connected to the
// loopback test front: by the AppType of the authentication answer, a
// system-information submission (0x18657) goes out directly just before the
// login (0x3000), or the login goes out alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AuthenticationAnswer.h"
#include "FixedMachine.h"
#include "RecordingSubTraderSpi.h"
#include "SubmittedRecord.h"
#include "SubTraderUnderTest.h"
#include "support/BoundedWait.h"
#include "support/TempDirectory.h"
#include "support/TestFront.h"
#include "support/TestKeys.h"
#include "vorelqdxc/VorelQdxcSystemInfo.h"

namespace {

// Tids of the handshake and key verification; TidsUpToLogin skips them together with
// kTidAuthenticate, so only the traffic after authentication remains.
constexpr unsigned int kTidHandshake = 0x18658;
constexpr unsigned int kTidVerifyKey = 0x1865A;
constexpr unsigned int kTidLogin = 0x3000;
constexpr unsigned int kTidSubmit = 0x18657;
// Upper bound in milliseconds for each wait on the library's thread or on the front.
constexpr int kWaitMs = 5000;

// The first 8 bytes of the submitted ClientSystemInfo, the header the tests compare byte for byte.
std::string Header(const TSubmitted& submitted) { return submitted.systemInfo.substr(0, 8); }

class SubTraderFrontTest : public ::testing::Test {
 protected:
  // The answerer is installed before the API exists, appTypeNow is set before RegisterSpi so that
  // every recorded callback carries the kept AppType, and Init comes last; waiting for exactly one
  // OnFrontConnected means each test starts with one live session.
  void SetUp() override {
    ASSERT_TRUE(m_front.Ready());
    // The lambda reads m_appType when the front answers, so each Authenticate call can change the
    // answer.
    AnswerAuthentication(&m_front, [this] { return m_appType; });
    // Kept as the implementation type so that GetAppType can be called on it.
    m_api = static_cast<CQdxcSubTraderApiImpl*>(
        kvq_vemi::CVorelQdxcSubTraderApi::CreateQdxcSubTraderApi(m_dir.c_str()));
    ASSERT_NE(m_api, nullptr);
    m_spi.appTypeNow = [this] { return m_api->GetAppType(); };
    m_api->RegisterSpi(&m_spi);
    m_api->RegisterFront(const_cast<char*>(m_front.Location().c_str()));
    m_api->Init();
    ASSERT_TRUE(WaitUntil([&] { return Count("OnFrontConnected") == 1; }, kWaitMs))
        << "no handshake";
  }

  void TearDown() override {
    // Only when creation succeeded, since a failed ASSERT in SetUp can leave m_api null.
    if (m_api != nullptr) m_api->Release();
  }

  // The front answers the authentication with appType; waits until the
  // sub-trader has passed the answer on.
  void Authenticate(char appType) {
    // Set before the request because the front answers on its own thread.
    m_appType = appType;
    // Counted before the request, so an earlier answer is not taken for this one.
    const size_t before = Count("OnRspAuthenticate");
    kvq_vemi::CVorelQdxcReqAuthenticateField request = {};
    strcpy(request.BrokerID, "9999");
    strcpy(request.UserID, "trader");
    ASSERT_EQ(m_api->ReqAuthenticate(&request, 1), 0);
    ASSERT_TRUE(WaitUntil([&] { return Count("OnRspAuthenticate") > before; }, kWaitMs))
        << "no authentication answer";
    // The AppType recorded with the answer callback equals the one sent, so the sub-trader had
    // stored it before calling the spi.
    EXPECT_EQ(m_spi.Calls().back().appType, appType);
  }

  // Logs in and waits for the login to arrive; the tids the front received
  // since the previous login, in order.
  std::vector<unsigned int> Login(const char* broker, const char* user) {
    // Logins already received, so the wait below ends on this login and not on an earlier one.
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
    // With n logins before, the new one is numbered n from 0; for the second login of the first
    // test, n = 1 and the result is {kTidSubmit, kTidLogin}.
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
      // seen counts logins from 0; the list is cleared after each earlier login, so on reaching
      // login index it holds only the tids since the previous login plus this one. If that login
      // never arrives, whatever followed the last login is returned.
      if (seen++ == index) return tids;
      tids.clear();
    }
    return tids;
  }

  // The last submission received, directly before its login on series 0.
  TSubmitted LastSubmission() {
    TSubmitted submitted;
    const std::vector<TReceived> received = m_front.Received();
    // Starts at 1 so that received[i - 1] exists; every submit-then-login pair is checked and the
    // last one is what comes back.
    for (size_t i = 1; i < received.size(); ++i) {
      if (received[i].message.tid != kTidLogin || received[i - 1].message.tid != kTidSubmit) continue;
      // Series 0 and the login's session: the submission goes out on the login's own connection.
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

  // The clock of m_machine is what the collected header and text show; the first test moves it
  // between two logins.
  CFixedMachine m_machine;
  TempDirectory m_temp;
  // Declared after m_temp, so m_temp already exists when this member is initialised.
  const std::string m_dir = m_temp.path() + "/";
  CTestFront m_front{50};
  CRecordingSubTraderSpi m_spi;
  CQdxcSubTraderApiImpl* m_api = nullptr;
  // '4' until a test authenticates; after a lost connection GetAppType is expected to return '4'
  // again.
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

  // Moving the clock to 09:08:30 changes the last two header bytes to 0x08 and 0x1e and the time
  // in the text, so each login collects afresh.
  m_machine.SetClock(24, 3, 5, 9, 8, 30);
  EXPECT_EQ(Login("9999", "second"), (TTids{kTidSubmit, kTidLogin}));
  const TSubmitted second = LastSubmission();
  EXPECT_EQ(second.userId, "second");
  EXPECT_EQ(Header(second), std::string("\x01" "3\x18\x03\x05\x09\x08\x1e", 8));
  EXPECT_EQ(CollectedText(second).rfind("2@2024-03-05 09:08:30@", 0), 0u);
}

TEST_F(SubTraderFrontTest, AppTypeTwoSubmitsTheRegisteredRecordWithTheLoginsIds) {
  Authenticate('2');
  // Registered under broker "0000", yet the submission carries the login's broker and user while
  // port and app id come from the registered record.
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
  // Every AppType is authenticated in turn on the same session; '2' has no registered record here,
  // so unlike the previous test its login goes out alone.
  for (char appType : {'2', '3', '4'}) {
    SCOPED_TRACE(appType);
    Authenticate(appType);
    EXPECT_EQ(Login("9999", "trader"), TTids{kTidLogin});
  }
}

TEST_F(SubTraderFrontTest, LoginAloneBeforeAnyAuthentication) {
  // Without an authentication answer the kept AppType is the initial one and nothing is submitted.
  EXPECT_EQ(Login("9999", "trader"), TTids{kTidLogin});
}

TEST_F(SubTraderFrontTest, LoginAloneAfterALostConnection) {
  Authenticate('1');
  // After the drop the sub-trader resets the kept AppType and reconnects; the new session sends no
  // submission although '1' was answered before.
  m_front.Drop();
  ASSERT_TRUE(WaitUntil([&] { return m_spi.Has("OnFrontDisconnected"); }, kWaitMs));
  EXPECT_EQ(m_api->GetAppType(), '4');
  ASSERT_TRUE(WaitUntil([&] { return Count("OnFrontConnected") == 2; }, kWaitMs))
      << "no new session";
  EXPECT_EQ(Login("9999", "trader"), TTids{kTidLogin});
  EXPECT_EQ(CountReceived(kTidSubmit), 0);
}

}  // namespace
