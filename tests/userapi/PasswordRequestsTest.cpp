// The password-carrying requests against the loopback test front: which
// are encrypted at which front package version, and what of the password
// members reaches the front.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ApiWithFront.h"
#include "CallbackRecorder.h"
#include "FrontCrypto.h"

namespace {

using callback_recorder::CCallbackRecorder;
using callback_recorder::TCall;

// 41-byte password members: 16 bytes that the block covers, 24 that stay
// plain, and byte 40.
const std::string kFirst = std::string("first-pw-16bytes") + "tail-of-the-first-one-24" + "X";
// Same layout as kFirst, but the plain tails differ, so MemberAtFront can find each member on its
// own; both strings must be exactly 41 bytes because the macro below copies 41 bytes from each.
const std::string kSecond = std::string("SECOND-16-BYTES!") + "tail-of-the-second-is-24" + "Y";

using TCall2 = std::function<int(CTestUserApi*, int requestId)>;

// One password-carrying request: the name used in failure messages, the tid the front waits for,
// the version threshold, and a call that fills in both password members and sends the request.
struct TOperation {
  const char* name;
  unsigned int tid;
  int encryptAbove;  // -1: always
  TCall2 call;
};

// The generated call zeroes the record, writes kFirst and kSecond into the two named 41-byte
// members and sends the request. It then fails the test if the call changed the caller's record,
// so any encryption must be done outside the record the caller passed.
#define PASSWORD_OPERATION(Name, Stem, First, Second, Tid, Above)              \
  TOperation {                                                                  \
    #Name, Tid, Above, [](CTestUserApi* api, int requestId) {                   \
      kvq_vemi::CVorelQdxc##Stem##Field record;                                 \
      memset(&record, 0, sizeof record);                                        \
      memcpy(record.First, kFirst.data(), 41);                                  \
      memcpy(record.Second, kSecond.data(), 41);                                \
      const kvq_vemi::CVorelQdxc##Stem##Field before = record;                  \
      const int result = api->Name(&record, requestId);                         \
      EXPECT_EQ(memcmp(&before, &record, sizeof record), 0) << #Name " changed"; \
      return result;                                                            \
    }                                                                           \
  }

// ReqUserPasswordUpdate is encrypted at every version, including 0. The bank and account requests
// are encrypted only above version 14, and ReqInternalTransfer only above 15. The two transfer
// requests use the same ReqTransfer record.
const TOperation kOperations[] = {
    PASSWORD_OPERATION(ReqUserPasswordUpdate, UserPasswordUpdate, OldPassword, NewPassword, 0x300A, -1),
    PASSWORD_OPERATION(ReqTradingAccountPasswordUpdate, TradingAccountPasswordUpdate, OldPassword,
                       NewPassword, 0x300E, 14),
    PASSWORD_OPERATION(ReqFromBankToFutureByFuture, ReqTransfer, BankPassWord, Password, 0x1800B, 14),
    PASSWORD_OPERATION(ReqFromFutureToBankByFuture, ReqTransfer, BankPassWord, Password, 0x1800D, 14),
    PASSWORD_OPERATION(ReqQueryBankAccountMoneyByFuture, ReqQueryAccount, BankPassWord, Password,
                       0x18019, 14),
    PASSWORD_OPERATION(ReqReserveOpenAccountTpdByFuture, ReqReserveOpenAccountTpd, BankPassWord,
                       Password, 0x18603, 14),
    PASSWORD_OPERATION(ReqSecuritiesDepositInterestByFuture, ReqSecuritiesDepositInterest,
                       BankPassWord, Password, 0x18606, 14),
    PASSWORD_OPERATION(ReqInternalTransfer, InputInternalTransfer, OpPassWord, FuPassWord, 0x1010001, 15),
};

// Finds a password member in the body by its plain part (bytes 16-39) and
// returns its 41 bytes as they travelled, or empty.
std::string MemberAtFront(const std::string& body, const std::string& member) {
  // Finds the member by its 24 plain bytes, which do not depend on the key. If the tail is found
  // at offset 100, the member is body[84, 125): the 16 block bytes before it, then the tail and
  // byte 40.
  const size_t tail = body.find(member.substr(16, 24));
  // A missing member, or one cut off at either end, gives an empty string, which can never equal
  // the 41-byte string Expected returns.
  if (tail == std::string::npos || tail < 16 || tail + 25 > body.size()) return "";
  return body.substr(tail - 16, 41);
}

// The member as the front must find it.
std::string Expected(const std::string& member, const std::string& key, bool encrypted) {
  if (!encrypted) return member;
  // Only the first 16 bytes are replaced by the block FrontAesBlock makes under the session key;
  // bytes 16 to 40 go out unchanged.
  return FrontAesBlock(key, member.substr(0, 16), true) + member.substr(16);
}

// Each instance runs the whole operation table at one front package version, given by the test
// parameter.
class PasswordRequestsTest : public ApiWithFront, public ::testing::WithParamInterface<int> {
 protected:
  // The session's front package version: no login answer for 0.
  void StartAtVersion(int version) {
    // Set before Start, so the login answer of this session already carries the version.
    m_front.SetLoginVersion(static_cast<unsigned char>(version));
    Start([this](CTestUserApi* api) { api->RegisterSpi(&m_calls); });
    ASSERT_TRUE(m_front.WaitForTid(0x1865A, 5000)) << "no handshake";
    ASSERT_TRUE(Marker());
    // At version 0 there is no login, and the session keeps version 0, where only entries with
    // threshold -1 are encrypted.
    if (version != 0) {
      kvq_vemi::CVorelQdxcReqUserLoginField login{};
      ASSERT_EQ(m_api->ReqUserLogin(&login, 1), 0);
      // Waits until the login answer has been dispatched, so the version is in effect before any
      // password request is sent.
      ASSERT_TRUE(WaitUntil([&] { return DispatchCount(0x3001) == 1; }));
    }
  }
  // On a timeout this logs the tid in hex and returns a default TReceived, whose empty body then
  // fails the member checks.
  TReceived Request(unsigned int tid) {
    TReceived received;
    EXPECT_TRUE(m_front.WaitForTid(tid, 5000, &received)) << std::hex << tid;
    return received;
  }
  CCallbackRecorder m_calls;
};

TEST_P(PasswordRequestsTest, EachOperationEncryptsAsTheFrontVersionAsks) {
  const int version = GetParam();
  StartAtVersion(version);
  const std::string key = m_front.SessionKey();
  for (const TOperation& op : kOperations) {
    // Every request uses id 70, and each is awaited by its tid before the next is sent.
    ASSERT_EQ(op.call(m_api, 70), 0) << op.name;
    const TReceived received = Request(op.tid);
    EXPECT_EQ(received.message.series, 1) << op.name;
    EXPECT_EQ(received.message.requestId, 70u) << op.name;
    // Version 14 against a threshold of 14 is plain; 15 against 14 is encrypted; a threshold of -1
    // is encrypted even at version 0.
    const bool encrypted = version > op.encryptAbove;
    EXPECT_EQ(MemberAtFront(received.message.body, kFirst), Expected(kFirst, key, encrypted))
        << op.name << " at version " << version;
    EXPECT_EQ(MemberAtFront(received.message.body, kSecond), Expected(kSecond, key, encrypted))
        << op.name << " at version " << version;
  }
  // The password update's answer reaches the application as the front sent it.
  ASSERT_TRUE(m_calls.WaitFor(
      [](const std::vector<TCall>& calls) {
        for (const TCall& c : calls) {
          if (c.name == "OnRspUserPasswordUpdate") return true;
        }
        return false;
      },
      5000));
  // Indexing [0] is safe here because WaitFor only returned true once such a call had been
  // recorded.
  const TCall answer = m_calls.CallsOf("OnRspUserPasswordUpdate")[0];
  auto record = CCallbackRecorder::RecordAs<kvq_vemi::CVorelQdxcUserPasswordUpdateField>(answer);
  // The expected old password is the encrypted form, so the callback must receive the bytes as the
  // front echoed them, not decrypted.
  EXPECT_EQ(std::string(record.OldPassword, 41), Expected(kFirst, key, true));
  EXPECT_EQ(answer.requestId, 70);
  EXPECT_TRUE(answer.isLast);
}

// These versions fall on both sides of both thresholds, 14 and 15.
INSTANTIATE_TEST_SUITE_P(FrontVersions, PasswordRequestsTest, ::testing::Values(0, 14, 15, 16));

class PasswordKeyTest : public ApiWithFront {
 protected:
  // Sends ReqUserPasswordUpdate, which is encrypted at every version, with request id 3, and
  // returns kFirst as it reached the front.
  std::string UpdateAtFront() {
    kOperations[0].call(m_api, 3);
    TReceived received;
    EXPECT_TRUE(m_front.WaitForTid(0x300A, 5000, &received));
    return MemberAtFront(received.message.body, kFirst);
  }
};

TEST_F(PasswordKeyTest, ShortSessionKeyIsZeroPadded) {
  // With a 5-byte key, the expected key is those 5 bytes followed by 11 zero bytes, 16 in all.
  m_front.SetHandshakeKeyLength(5);
  Start();
  ASSERT_TRUE(m_front.WaitForTid(0x1865A, 5000));
  ASSERT_TRUE(Marker());
  ASSERT_EQ(m_front.SessionKey().size(), 5u);
  EXPECT_EQ(UpdateAtFront(), Expected(kFirst, m_front.SessionKey() + std::string(11, '\0'), true));
}

TEST_F(PasswordKeyTest, BeforeAnyHandshakeTheKeyIsZero) {
  // An empty answer list means the handshake is never answered, so no session key arrives before
  // the update is sent.
  m_front.SetAnswerer(kTidHandshake, [](const TMessage&) { return std::vector<TMessage>{}; });
  Start();
  EXPECT_EQ(UpdateAtFront(), Expected(kFirst, std::string(16, '\0'), true));
}

}  // namespace
