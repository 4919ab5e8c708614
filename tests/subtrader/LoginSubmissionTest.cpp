// What goes to the user API at ReqUserLogin by the kept AppType: a record
// collected on the spot ('1'), the registered record ('2'), or the login
// alone; the login's record, request id and result pass unchanged.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FixedMachine.h"
#include "SubTraderUnderTest.h"

namespace {

using TNames = std::vector<std::string>;

// A zeroed login with password "secret"; strncpy with the full array size copies a text as long as
// the array without a terminating zero, which the first test relies on.
kvq_vemi::CVorelQdxcReqUserLoginField Login(const char* broker, const char* user) {
  kvq_vemi::CVorelQdxcReqUserLoginField login = {};
  strncpy(login.BrokerID, broker, sizeof login.BrokerID);
  strncpy(login.UserID, user, sizeof login.UserID);
  strcpy(login.Password, "secret");
  return login;
}

// The first eight bytes of the collected text, the record header the tests compare.
std::array<unsigned char, 8> Header(const TSystemInfoRecord& record) {
  std::array<unsigned char, 8> header;
  memcpy(header.data(), record.ClientSystemInfo, header.size());
  return header;
}

// The fixed machine is installed before anything collects, so the record reads its quiet answers
// and its clock; -1 as the inner result checks that the wrapper returns it unchanged.
TEST(LoginSubmissionTest, AppTypeOneCollectsBeforeEachLogin) {
  CFixedMachine machine;
  CSubTraderUnderTest subTrader;
  subTrader.Authenticate('1');
  subTrader.log->calls.clear();
  subTrader.log->results["ReqUserLogin"] = -1;
  // Texts that fill their arrays: at most 10 and 15 characters are kept.
  kvq_vemi::CVorelQdxcReqUserLoginField login = Login("0123456789X", "fifteen-chars-uX");

  EXPECT_EQ(subTrader.api->ReqUserLogin(&login, 7), -1);
  // SubmitUserSystemInfo comes first, so the record is in place before the login it belongs to.
  ASSERT_EQ(subTrader.log->Names(), (TNames{"SubmitUserSystemInfo", "ReqUserLogin"}));
  EXPECT_EQ(subTrader.log->calls[1].argument, &login);
  EXPECT_EQ(subTrader.log->calls[1].value, 7);
  const TSystemInfoRecord first = subTrader.log->calls[0].submitted;
  // From the unterminated login texts the record keeps one character fewer, ending in a zero:
  // "0123456789X" gives "0123456789".
  EXPECT_STREQ(first.BrokerID, "0123456789");
  EXPECT_STREQ(first.UserID, "fifteen-chars-u");
  // The record with its plain header: 1, '3' (this machine has no
  // interface, disk or dmidecode output), the clock.
  EXPECT_EQ(first.ClientSystemInfoLen, 264);
  // The clock here is the one CFixedMachine's constructor set: year 24, month 3, day 5, 09:07:02.
  EXPECT_EQ(Header(first), (std::array<unsigned char, 8>{1, '3', 24, 3, 5, 9, 7, 2}));
  // Nothing else is filled.
  TSystemInfoRecord rest = first;
  memset(rest.BrokerID, 0, sizeof rest.BrokerID);
  memset(rest.UserID, 0, sizeof rest.UserID);
  memset(rest.ClientSystemInfo, 0, sizeof rest.ClientSystemInfo);
  rest.ClientSystemInfoLen = 0;
  const TSystemInfoRecord zero = {};
  // With the three filled fields and the length blanked, the record must equal a zero record byte
  // for byte, padding included.
  EXPECT_EQ(memcmp(&rest, &zero, sizeof rest), 0);

  // A second login collects again.
  machine.SetClock(24, 3, 5, 9, 8, 30);
  subTrader.log->calls.clear();
  kvq_vemi::CVorelQdxcReqUserLoginField second = Login("0002", "other");
  subTrader.api->ReqUserLogin(&second, 8);
  ASSERT_EQ(subTrader.log->Names(), (TNames{"SubmitUserSystemInfo", "ReqUserLogin"}));
  const TSystemInfoRecord again = subTrader.log->calls[0].submitted;
  EXPECT_EQ(Header(again), (std::array<unsigned char, 8>{1, '3', 24, 3, 5, 9, 8, 30}));
  EXPECT_STREQ(again.UserID, "other");
  // The 256 bytes after the header must differ between the two collections, made 88 seconds apart
  // (09:07:02 and 09:08:30).
  EXPECT_NE(memcmp(again.ClientSystemInfo + 8, first.ClientSystemInfo + 8, 256), 0);
}

// With AppType '2' the registered record is kept; each of two logins submits it under that login's
// broker and user, the login returning 0.
TEST(LoginSubmissionTest, AppTypeTwoSubmitsTheRegisteredRecordWithTheLoginsIds) {
  CSubTraderUnderTest subTrader;
  subTrader.Authenticate('2');
  TSystemInfoRecord record = SystemInfoRecord();
  ASSERT_EQ(subTrader.api->RegisterUserSystemInfo(&record), 0);
  const TSystemInfoRecord registered = record;

  for (const char* user : {"first", "second"}) {
    SCOPED_TRACE(user);
    subTrader.log->calls.clear();
    kvq_vemi::CVorelQdxcReqUserLoginField login = Login("0009", user);
    EXPECT_EQ(subTrader.api->ReqUserLogin(&login, 3), 0);
    ASSERT_EQ(subTrader.log->Names(), (TNames{"SubmitUserSystemInfo", "ReqUserLogin"}));
    TSystemInfoRecord submitted = subTrader.log->calls[0].submitted;
    EXPECT_STREQ(submitted.BrokerID, "0009");
    EXPECT_STREQ(submitted.UserID, user);
    // Everything else is the registered record, its first block opened.
    strcpy(submitted.BrokerID, registered.BrokerID);
    memset(submitted.UserID, 0, sizeof submitted.UserID);
    TSystemInfoRecord expected = registered;
    memset(expected.UserID, 0, sizeof expected.UserID);
    EXPECT_EQ(memcmp(&submitted, &expected, sizeof submitted), 0);
    // The caller's record is not the one submitted.
    EXPECT_NE(subTrader.log->calls[0].argument, &record);
  }
}

// Each row: what happens before the login; the login then goes out alone.
struct TAloneCase {
  const char* what;
  std::function<void(CSubTraderUnderTest&)> before;
};

// Every row ends in a state other than '1', or '2' with a record, so the login goes alone; -4
// checks that the result comes back unchanged.
TEST(LoginSubmissionTest, LoginAloneForEveryOtherAppType) {
  const std::vector<TAloneCase> cases = {
      {"before any authentication", [](CSubTraderUnderTest&) {}},
      {"'2' with nothing registered", [](CSubTraderUnderTest& s) { s.Authenticate('2'); }},
      {"'3'", [](CSubTraderUnderTest& s) { s.Authenticate('3'); }},
      {"'4'", [](CSubTraderUnderTest& s) { s.Authenticate('4'); }},
      {"another value", [](CSubTraderUnderTest& s) { s.Authenticate('7'); }},
      {"'1', then Init",
       [](CSubTraderUnderTest& s) {
         s.Authenticate('1');
         // Init puts the kept AppType back to '4'.
         s.api->Init();
       }},
      {"'1', then a lost connection",
       [](CSubTraderUnderTest& s) {
         s.Authenticate('1');
         // A lost connection moves it to '4'.
         s.Callbacks()->OnFrontDisconnected(0x1001);
       }},
      {"'1', then a logout answer",
       [](CSubTraderUnderTest& s) {
         s.Authenticate('1');
         // A logout answer moves it to '4'.
         s.Callbacks()->OnRspUserLogout(nullptr, nullptr, 2, true);
       }},
      {"'1', then a failed login answer",
       [](CSubTraderUnderTest& s) {
         s.Authenticate('1');
         kvq_vemi::CVorelQdxcRspInfoField info = {};
         info.ErrorID = 3;
         // A failed login answer moves it to '4' as well.
         s.Callbacks()->OnRspUserLogin(nullptr, &info, 2, true);
       }},
      {"'2' with a record, then a lost connection",
       [](CSubTraderUnderTest& s) {
         s.Authenticate('2');
         TSystemInfoRecord record = SystemInfoRecord();
         ASSERT_EQ(s.api->RegisterUserSystemInfo(&record), 0);
         // The registered record alone is not enough: after the lost connection the AppType is
         // '4'.
         s.Callbacks()->OnFrontDisconnected(0x1001);
       }},
  };
  for (const TAloneCase& c : cases) {
    SCOPED_TRACE(c.what);
    CSubTraderUnderTest subTrader;
    c.before(subTrader);
    subTrader.log->calls.clear();
    subTrader.log->results["ReqUserLogin"] = -4;
    kvq_vemi::CVorelQdxcReqUserLoginField login = Login("0001", "trader");
    EXPECT_EQ(subTrader.api->ReqUserLogin(&login, 9), -4);
    ASSERT_EQ(subTrader.log->Names(), TNames{"ReqUserLogin"});
    EXPECT_EQ(subTrader.log->calls[0].argument, &login);
    EXPECT_EQ(subTrader.log->calls[0].value, 9);
  }
}

// Without a login record nothing is submitted; the user API refuses it.
TEST(LoginSubmissionTest, NullLoginRecordGoesAlone) {
  CSubTraderUnderTest subTrader;
  subTrader.Authenticate('1');
  subTrader.log->calls.clear();
  // AppType '1' would collect before a real login; with a null record only ReqUserLogin reaches
  // the inner log.
  subTrader.api->ReqUserLogin(nullptr, 4);
  EXPECT_EQ(subTrader.log->Names(), TNames{"ReqUserLogin"});
}

}  // namespace
