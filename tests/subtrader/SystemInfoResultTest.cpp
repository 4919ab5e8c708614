// RegisterUserSystemInfo and SubmitUserSystemInfo: each result code with its
// line on standard output, in the order the checks are made; the caller's
// record opened in place; a record passed twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SubTraderUnderTest.h"
#include "userapi/CapturedOutput.h"

namespace {

int FailingDecipher(unsigned char*) { return -1; }

// A stand-in cipher that is its own inverse, so that a block opened twice is
// the block as it was sealed: each byte XORed with Mask.
template <unsigned char Mask>
int MaskBlock(unsigned char* block) {
  for (int i = 0; i < 16; ++i) block[i] ^= Mask;
  return 0;
}

enum TOperation { REGISTER, SUBMIT };

struct TResultCase {
  const char* what;
  TOperation operation;
  char appType;  // 0: no authentication answer (the AppType before Init)
  char completeness;
  int length;
  int port;
  const char* appId;
  bool decipherFails;
  int expected;
  const char* printed;
  bool opened;  // the caller's first block is the plain one afterwards
};

const char kBadFormat[] = "Bad format user system info\n";
const char kNotCollected[] = "User system info is not collected by KVQ\n";
const char kRegisterRefused[] = "RegisterUserSystemInfo not permitted\n";
const char kSubmitRefused[] = "SubmitUserSystemInfo not permitted\n";

const std::vector<TResultCase>& ResultCases() {
  static const std::vector<TResultCase> cases = {
      {"register accepted", REGISTER, '2', '0', 264, 8000, "app", false, 0, "", true},
      {"register of an incomplete record", REGISTER, '2', '3', 264, 8000, "app", false, 0, "", true},
      {"register, length 16", REGISTER, '2', '0', 16, 8000, "app", false, 0, "", true},
      {"register, length 10", REGISTER, '2', '0', 10, 8000, "app", false, -1, kBadFormat, false},
      {"submit, length 15", SUBMIT, '3', '0', 15, 8000, "app", false, -1, kBadFormat, false},
      {"length before AppType", REGISTER, '1', '0', 0, 8000, "app", false, -1, kBadFormat, false},
      {"block not opened", REGISTER, '2', '0', 264, 8000, "app", true, -2, kNotCollected, false},
      {"submit, block not opened", SUBMIT, '1', '0', 264, 8000, "app", true, -2, kNotCollected,
       false},
      {"register, completeness '4'", REGISTER, '2', '4', 264, 8000, "app", false, -6, "", true},
      {"completeness below '0'", SUBMIT, '3', '/', 264, 8000, "app", false, -6, "", true},
      {"completeness before AppType", REGISTER, '1', '9', 264, 8000, "app", false, -6, "", true},
      {"register with AppType '1'", REGISTER, '1', '0', 264, 8000, "app", false, -3,
       kRegisterRefused, true},
      {"register with AppType '3'", REGISTER, '3', '0', 264, 8000, "app", false, -3,
       kRegisterRefused, true},
      {"register before any authentication", REGISTER, 0, '0', 264, 8000, "app", false, -3,
       kRegisterRefused, true},
      {"AppType before the check", REGISTER, '4', '0', 264, 65536, "app", false, -3,
       kRegisterRefused, true},
      {"submit with AppType '2'", SUBMIT, '2', '0', 264, 8000, "app", false, -4, kSubmitRefused,
       true},
      {"submit before any authentication", SUBMIT, 0, '0', 264, 8000, "app", false, -4,
       kSubmitRefused, true},
      {"register, port 65536", REGISTER, '2', '0', 264, 65536, "app", false, -5, "", true},
      {"register, port 0", REGISTER, '2', '0', 264, 0, "app", false, 0, "", true},
      {"register, length 273", REGISTER, '2', '0', 273, 8000, "app", false, -5, "", true},
      {"register, '@' in ClientAppID", REGISTER, '2', '0', 264, 8000, "a@p", false, -5, "", true},
      {"submit with AppType '3'", SUBMIT, '3', '0', 264, 8000, "app", false, 0, "", true},
  };
  return cases;
}

TEST(SystemInfoResultTest, EachCodeWithItsLineInCheckOrder) {
  for (const TResultCase& c : ResultCases()) {
    SCOPED_TRACE(c.what);
    CSubTraderUnderTest subTrader(c.decipherFails ? FailingDecipher : AES_DecodeCollectData);
    if (c.appType != 0) subTrader.Authenticate(c.appType);
    subTrader.log->calls.clear();
    TSystemInfoRecord record = SystemInfoRecord(PlainHeaderBlock(c.completeness));
    record.ClientSystemInfoLen = c.length;
    record.ClientIPPort = c.port;
    strcpy(record.ClientAppID, c.appId);
    const THeaderBlock sealed = FirstBlock(record);

    CCapturedOutput output(1);
    const int result = c.operation == REGISTER ? subTrader.api->RegisterUserSystemInfo(&record)
                                               : subTrader.api->SubmitUserSystemInfo(&record);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(output.Take(), c.printed);
    EXPECT_EQ(FirstBlock(record), c.opened ? PlainHeaderBlock(c.completeness) : sealed);
    // Only an accepted submit reaches the user API.
    const bool submitted = c.operation == SUBMIT && c.expected == 0;
    EXPECT_EQ(subTrader.log->Names(),
              submitted ? std::vector<std::string>{"SubmitUserSystemInfo"} : std::vector<std::string>{});
  }
}

// With AppType '3' the record goes to the user API as it is, opened, and its
// result comes back unchanged.
TEST(SystemInfoResultTest, SubmitPassesTheOpenedRecordAndTheUserApisResult) {
  for (int innerResult : {0, -1, -5}) {
    CSubTraderUnderTest subTrader;
    subTrader.Authenticate('3');
    subTrader.log->calls.clear();
    subTrader.log->results["SubmitUserSystemInfo"] = innerResult;
    TSystemInfoRecord record = SystemInfoRecord();
    EXPECT_EQ(subTrader.api->SubmitUserSystemInfo(&record), innerResult);
    ASSERT_EQ(subTrader.log->calls.size(), 1u);
    EXPECT_EQ(subTrader.log->calls[0].argument, &record);
    EXPECT_EQ(FirstBlock(subTrader.log->calls[0].submitted), PlainHeaderBlock());
  }
}

TEST(SystemInfoResultTest, NullRecordIsBadFormat) {
  CSubTraderUnderTest subTrader;
  subTrader.Authenticate('3');
  CCapturedOutput output(1);
  EXPECT_EQ(subTrader.api->SubmitUserSystemInfo(nullptr), -1);
  EXPECT_EQ(subTrader.api->RegisterUserSystemInfo(nullptr), -1);
  EXPECT_EQ(output.Take(), std::string(kBadFormat) + kBadFormat);
}

// The registered copy as the next login submits it.
TSystemInfoRecord SubmittedAtLogin(CSubTraderUnderTest& subTrader) {
  kvq_vemi::CVorelQdxcReqUserLoginField login = {};
  strcpy(login.BrokerID, "0001");
  strcpy(login.UserID, "trader");
  subTrader.log->calls.clear();
  subTrader.api->ReqUserLogin(&login, 5);
  EXPECT_EQ(subTrader.log->Names(),
            (std::vector<std::string>{"SubmitUserSystemInfo", "ReqUserLogin"}));
  return subTrader.log->calls.empty() ? TSystemInfoRecord{} : subTrader.log->calls[0].submitted;
}

// The same record twice: its first block is opened twice. With a mask of 1
// the block opened twice is the sealed one, whose completeness byte ('0' ^ 1
// = '1') still passes: the second registration keeps it.
TEST(SystemInfoResultTest, RecordPassedTwiceIsOpenedTwiceAndKept) {
  CSubTraderUnderTest subTrader(MaskBlock<0x01>);
  subTrader.Authenticate('2');
  TSystemInfoRecord record = SystemInfoRecord(PlainHeaderBlock(), MaskBlock<0x01>);
  const THeaderBlock sealed = FirstBlock(record);
  ASSERT_EQ(subTrader.api->RegisterUserSystemInfo(&record), 0);
  EXPECT_EQ(FirstBlock(record), PlainHeaderBlock());
  record.ClientIPPort = 9000;
  ASSERT_EQ(subTrader.api->RegisterUserSystemInfo(&record), 0);
  EXPECT_EQ(FirstBlock(record), sealed);
  const TSystemInfoRecord submitted = SubmittedAtLogin(subTrader);
  EXPECT_EQ(FirstBlock(submitted), sealed);
  EXPECT_EQ(submitted.ClientIPPort, 9000);
}

// With a mask of 0x10 the completeness byte of the block opened twice is
// '0' ^ 0x10, a blank: -6, and the first registered copy stays.
TEST(SystemInfoResultTest, RecordPassedTwiceIsRefusedAndTheFirstCopyStays) {
  CSubTraderUnderTest subTrader(MaskBlock<0x10>);
  subTrader.Authenticate('2');
  TSystemInfoRecord record = SystemInfoRecord(PlainHeaderBlock(), MaskBlock<0x10>);
  const THeaderBlock sealed = FirstBlock(record);
  ASSERT_EQ(subTrader.api->RegisterUserSystemInfo(&record), 0);
  record.ClientIPPort = 9000;
  EXPECT_EQ(subTrader.api->RegisterUserSystemInfo(&record), -6);
  EXPECT_EQ(FirstBlock(record), sealed);
  const TSystemInfoRecord submitted = SubmittedAtLogin(subTrader);
  EXPECT_EQ(FirstBlock(submitted), PlainHeaderBlock());
  EXPECT_EQ(submitted.ClientIPPort, 8000);
}

}  // namespace
