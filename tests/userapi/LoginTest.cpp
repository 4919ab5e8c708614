// The login request against the loopback test front: the record byte for
// byte, the password block under the session key, the MAC address of the
// interface that carries the session, and the resume points.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "ApiWithFront.h"
#include "CapturedOutput.h"
#include "FrontCrypto.h"
#include "support/NetworkNamespace.h"
#include "support/VethPair.h"

namespace {

const unsigned int kTidLogin = 0x3000;
const unsigned int kTidVerify = 0x1865A;

std::string Chars(const std::string& text, size_t size) {
  std::string out = text.substr(0, size);
  out.resize(size, '\0');
  return out;
}

std::string Member(const char* bytes, size_t size) { return std::string(bytes, size); }

// A record whose every member holds bytes of its own, none of them zero.
kvq_vemi::CVorelQdxcReqUserLoginField CallerRecord() {
  kvq_vemi::CVorelQdxcReqUserLoginField r;
  memset(&r, '~', sizeof r);
  memcpy(r.TradingDay, "19990101X", 9);
  memcpy(r.BrokerID, "broker-0001", 11);
  memcpy(r.UserID, "user-0000000001", 16);
  memcpy(r.Password, "pass-word-of-many-characters-41-bytes-ZZZ", 41);
  memcpy(r.UserProductInfo, "product-xyz", 11);
  memcpy(r.InterfaceProductInfo, "caller-intf", 11);
  memcpy(r.ProtocolInfo, "caller-prot", 11);
  memcpy(r.MacAddress, "AA:BB:CC:DD:EE:FF-MAC", 21);
  memcpy(r.OneTimePassword, "one-time-password-sent-as-it-is-0123456789", 41);
  memcpy(r.OldClientIPAddress, "192.168.100.200", 16);
  memcpy(r.LoginRemark, "remark", 6);
  r.ClientIPPort = 0x01020304;
  memcpy(r.ClientIPAddress, "10.20.30.40-and-the-rest-of-it-33", 33);
  return r;
}

// The record the front must find: the caller's, with what the library
// fills in, and the password's first 16 bytes encrypted under the key.
std::string ExpectedRecord(const kvq_vemi::CVorelQdxcReqUserLoginField& r, const std::string& key,
                           const std::string& mac) {
  const std::string password = Member(r.Password, 41);
  return Chars("20261214", 9) + Member(r.BrokerID, 11) + Member(r.UserID, 16) +
         FrontAesBlock(key, password.substr(0, 16), true) + password.substr(16) +
         Member(r.UserProductInfo, 11) + Chars("VOREL User", 11) + Chars("QDXC 17", 11) +
         Chars(mac, 21) + Member(r.OneTimePassword, 41) + Member(r.OldClientIPAddress, 16) +
         Member(r.LoginRemark, 36) + BigEndian(0x01020304, 4) + std::string(1, '\0') +
         Member(r.ClientIPAddress, 33).substr(1);
}

std::string ResumePoint(unsigned short series, int number) {
  return Field(0x1001, BigEndian(series, 2) + BigEndian(static_cast<unsigned int>(number), 4));
}

class LoginTest : public ApiWithFront {
 protected:
  void StoreTradingDay() {
    // 20261214 = day 0x42FE.
    std::ofstream(m_dir + "TradingDay.con", std::ios::binary)
        << std::string("\x42\xFE\x00\x00\x00\x00", 6);
  }
};

TEST_F(LoginTest, RecordAtTheFrontMatchesItsLayoutAndTheResumePointsFollow) {
  StoreTradingDay();
  Start([](CTestUserApi* api) {
    api->SubscribePrivateTopic(kvq_vemi::VOREL_TERT_QUICK);
    api->SubscribePublicTopic(kvq_vemi::VOREL_TERT_RESTART);
  });
  ASSERT_TRUE(m_front.WaitForTid(kTidVerify, 5000)) << "no handshake";
  // One answer counted on the dialog series.
  kvq_vemi::CVorelQdxcUserLogoutField logout{};
  ASSERT_EQ(m_api->ReqUserLogout(&logout, 1), 0);
  ASSERT_TRUE(WaitUntil([&] { return m_api->GetSubscriber(1)->GetReceivedCount() == 1; }));

  kvq_vemi::CVorelQdxcReqUserLoginField login = CallerRecord();
  const kvq_vemi::CVorelQdxcReqUserLoginField before = login;
  ASSERT_EQ(m_api->ReqUserLogin(&login, 55), 0);
  EXPECT_EQ(memcmp(&login, &before, sizeof login), 0) << "the caller's record changed";
  TReceived received;
  ASSERT_TRUE(m_front.WaitForTid(kTidLogin, 5000, &received));
  const TMessage& m = received.message;
  EXPECT_EQ(MessageBytes(m).substr(0, 20),
            Bytes({17, 'L', 0, 0, 0, 0, 0x30, 0, 0, 0, 0, 0, 0, 5, 0x01, 0x31, 0, 0, 0, 55}));
  // 127.0.0.1 is the loopback interface's, whose hardware address is zero.
  EXPECT_EQ(m.body, Field(0x1002, ExpectedRecord(before, m_front.SessionKey(), "00:00:00:00:00:00")) +
                        ResumePoint(1, 1) + ResumePoint(2, -1) + ResumePoint(3, 0) +
                        ResumePoint(4, 0));
  // The front recovers the caller's password.
  const std::string sent = m.body.substr(4 + 9 + 11 + 16, 16);
  EXPECT_EQ(FrontAesBlock(m_front.SessionKey(), sent, false), std::string(before.Password, 16));
}

TEST(LoginWithoutSessionTest, ReturnsMinusOne) {
  TempDirectory temp;
  CTestUserApi* api = CTestUserApi::Create((temp.path() + "/").c_str());
  kvq_vemi::CVorelQdxcReqUserLoginField login = CallerRecord();
  EXPECT_EQ(api->ReqUserLogin(&login, 1), -1);
  char mac[18] = "untouched";
  EXPECT_EQ(api->GetEthernetMAC(mac), -1);
  EXPECT_STREQ(mac, "untouched");
  api->Release();
}

// The MAC of the login, in a network namespace of the test's own with a veth
// pair: the front on the address of an interface in the list, of one that
// the list leaves out, or on loopback. The interfaces passed over are not
// named on standard error: none of their address queries failed.
struct TMacCase {
  const char* frontAddress;
  const char* mac;  // in the login record
};

class LoginMacTest : public ::testing::TestWithParam<TMacCase> {};

TEST_P(LoginMacTest, MacOfTheInterfaceThatCarriesTheSession) {
  const TMacCase& c = GetParam();
  bool entered = false;
  std::string error;
  std::string login;
  std::string errText;
  // The thread and those it starts (the API's and the front's) live in the
  // namespace.
  std::thread inside([&] {
    entered = EnterPrivateNetworkNamespace();
    if (!entered) return;
    if (!CreateVethPair({"qv0", {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, "10.77.0.1"},
                        {"qv1", {0x02, 0xAB, 0xCD, 0xEF, 0x01, 0x23}, "10.77.0.2"}, &error) ||
        !AddAliasAddresses("qv1", "10.78.0", 40, &error)) {
      return;
    }
    TempDirectory temp;
    CTestFront front(50, c.frontAddress);
    CTestUserApi* api = CTestUserApi::Create((temp.path() + "/").c_str());
    api->RegisterFront(const_cast<char*>(front.Location().c_str()));
    api->Init();
    if (front.WaitForTid(kTidVerify, 5000)) {
      kvq_vemi::CVorelQdxcReqUserLoginField record{};
      CCapturedOutput err(STDERR_FILENO);
      EXPECT_EQ(api->ReqUserLogin(&record, 1), 0);
      errText = err.Take();
      TReceived received;
      if (front.WaitForTid(kTidLogin, 5000, &received)) login = received.message.body;
    }
    api->Release();
  });
  inside.join();
  if (!entered) GTEST_SKIP() << "no private network namespace here";
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_GE(login.size(), 4u + 261u);
  // MacAddress: 21 bytes at offset 110 of the record.
  EXPECT_EQ(login.substr(4 + 110, 21), Chars(c.mac, 21));
  EXPECT_EQ(errText, "");
}

void PrintTo(const TMacCase& c, std::ostream* out) { *out << c.frontAddress; }

const TMacCase kMacCases[] = {
    // The interface list: lo, qv1 with its 40 aliases, qv0; the first 32
    // are asked for, and walked from the last.
    {"10.77.0.2", "02:AB:CD:EF:01:23"},
    // qv0 is beyond the 32: no interface matches.
    {"10.77.0.1", ""},
    // lo is the first: every other interface is passed over.
    {"127.0.0.1", "00:00:00:00:00:00"},
};

INSTANTIATE_TEST_SUITE_P(Fronts, LoginMacTest, ::testing::ValuesIn(kMacCases));

}  // namespace
