// What the login and the password requests leave behind in the library's
// request memory once the front has them: none of their password bytes, in
// the shared request package or in the dialog flow's store.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "userapi/ImplWithFront.h"

namespace {

// 40 characters each: the first 16 are enciphered on the way, the other 24
// travel as they are (all of them, where nothing is enciphered).
const std::string kPassword = "login-pw-16bytes" "LOGIN-PASSWORD-TAIL-0024";
const std::string kOneTime = "one-time-password-travels-plain-40-chars";
const std::string kOld = "old-acct-16bytes" "OLD-ACCOUNT-PASSWORD-024";
const std::string kNew = "new-acct-16bytes" "NEW-ACCOUNT-PASSWORD-024";

class RequestSecretsTest : public ImplWithFront {
 protected:
  void ExpectNoneLeft(const char* after) {
    for (const std::string& secret :
         {kPassword.substr(16), kOneTime, kOld.substr(16), kNew.substr(16)}) {
      EXPECT_FALSE(m_api->RequestMemoryHolds(secret)) << secret << " after " << after;
    }
  }
};

TEST_F(RequestSecretsTest, LoginAndPasswordUpdateLeaveNoPasswordBytes) {
  m_front.SetAnswerRequests(false);
  Start();
  kvq_vemi::CVorelQdxcReqUserLoginField login{};
  memcpy(login.Password, kPassword.data(), kPassword.size());
  memcpy(login.OneTimePassword, kOneTime.data(), kOneTime.size());
  ASSERT_EQ(m_api->ReqUserLogin(&login, 1), 0);
  ASSERT_TRUE(m_front.WaitForTid(0x3000, kWaitMs));
  ExpectNoneLeft("the login");

  kvq_vemi::CVorelQdxcTradingAccountPasswordUpdateField update{};
  memcpy(update.OldPassword, kOld.data(), kOld.size());
  memcpy(update.NewPassword, kNew.data(), kNew.size());
  ASSERT_EQ(m_api->ReqTradingAccountPasswordUpdate(&update, 2), 0);
  TReceived received;
  ASSERT_TRUE(m_front.WaitForTid(0x300E, kWaitMs, &received));
  ASSERT_NE(received.message.body.find(kOld.substr(16)), std::string::npos) << "the tail travels";
  // A shorter request after it reuses the package.
  kvq_vemi::CVorelQdxcUserLogoutField logout{};
  ASSERT_EQ(m_api->ReqUserLogout(&logout, 3), 0);
  ASSERT_TRUE(m_front.WaitForTid(0x3002, kWaitMs));
  ExpectNoneLeft("the password update");

  // An ordinary request's text is still found where it was encoded.
  kvq_vemi::CVorelQdxcInputOrderField order{};
  memcpy(order.InstrumentID, "instrument-seen", 15);
  ASSERT_EQ(m_api->ReqOrderInsert(&order, 4), 0);
  EXPECT_TRUE(m_api->RequestMemoryHolds("instrument-seen"));
}

}  // namespace
