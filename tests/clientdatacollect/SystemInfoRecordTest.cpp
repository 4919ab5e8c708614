// The system-information record: its header, the text under the collect-data
// RSA key, and the variant whose first block the collect-data AES key
// enciphers. The private half of the RSA key is the test support's.
#include "clientdatacollect/linux/SystemInfoRecord.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeCollectSystem.h"
#include "support/TestKeys.h"
#include "userapi/dataCollectAesKey.h"
#include "vorelqdxc/VorelQdxcSystemInfo.h"

namespace {

// 1, '0' or '3', 2024-03-05 09:07:02 as 24, 3, 5, 9, 7, 2.
const std::vector<unsigned char> kCompleteHeader = {1, '0', 24, 3, 5, 9, 7, 2};
const std::vector<unsigned char> kIncompleteHeader = {1, '3', 24, 3, 5, 9, 7, 2};

std::string Text() {
  char text[256];
  int length = 0;
  KVQ_GetRealSystemInfo(text, length);
  return std::string(text, static_cast<size_t>(length));
}

struct TRecord {
  int result;
  std::vector<unsigned char> bytes;
};

TRecord Record(int (*make)(char*, int&)) {
  // Exactly the documented size; AddressSanitizer sees any byte beyond it.
  std::unique_ptr<char[]> buffer(new char[264]);
  int length = -7;
  int result = make(buffer.get(), length);
  EXPECT_GE(length, 0);
  const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.get());
  return {result, std::vector<unsigned char>(bytes, bytes + (length < 0 ? 0 : length))};
}

std::vector<unsigned char> Header(const std::vector<unsigned char>& record) {
  return std::vector<unsigned char>(record.begin(), record.begin() + 8);
}

std::string DecryptedText(const std::vector<unsigned char>& record) {
  std::vector<unsigned char> plain = DecryptCollectData(record.data() + 8, 256);
  return std::string(plain.begin(), plain.end());
}

TEST(SystemInfoRecordTest, PlainHeaderAndTheTextUnderTheCollectKey) {
  CompleteMachine machine;
  TRecord record = Record(KVQ_GetSystemInfoUnAesEncode);
  ASSERT_EQ(record.bytes.size(), 264u);
  EXPECT_EQ(record.result, 0);
  EXPECT_EQ(Header(record.bytes), kCompleteHeader);
  EXPECT_EQ(DecryptedText(record.bytes), Text());
  EXPECT_EQ(Text().substr(0, 22), "2@2024-03-05 09:07:02@");

  machine.programs.clear();  // no CPU and BIOS identifiers
  record = Record(KVQ_GetSystemInfoUnAesEncode);
  ASSERT_EQ(record.bytes.size(), 264u);
  EXPECT_EQ(record.result, -1);
  EXPECT_EQ(Header(record.bytes), kIncompleteHeader);
  EXPECT_EQ(DecryptedText(record.bytes), Text());
}

TEST(SystemInfoRecordTest, FirstBlockEncipheredWithTheCollectAesKey) {
  for (bool complete : {true, false}) {
    CompleteMachine machine;
    if (!complete) {
      machine.nodeName = "";
    }
    TRecord record = Record(KVQ_GetSystemInfo);
    ASSERT_EQ(record.bytes.size(), 264u);
    EXPECT_EQ(record.result, complete ? 0 : -1);
    const std::vector<unsigned char>& header = complete ? kCompleteHeader : kIncompleteHeader;
    EXPECT_NE(Header(record.bytes), header);
    // Deciphering the first 16 bytes gives the plain record back.
    ASSERT_EQ(AES_DecodeCollectData(record.bytes.data()), 0);
    EXPECT_EQ(Header(record.bytes), header);
    EXPECT_EQ(DecryptedText(record.bytes), Text());
  }
}

int FailingEncrypt(const unsigned char*, unsigned, unsigned char* out, unsigned* outLength, int) {
  out[0] = 0xEE;
  *outLength = 256;  // set although it failed
  return -1;
}

int OverlongEncrypt(const unsigned char*, unsigned, unsigned char*, unsigned* outLength, int) {
  *outLength = 1000;
  return 0;
}

TEST(SystemInfoRecordTest, FailedEncryptionLeavesTheHeaderAlone) {
  CompleteMachine machine;
  machine.now.tm_year = 2031 - 1900;
  machine.now.tm_mon = 11;
  machine.now.tm_mday = 31;
  machine.now.tm_hour = 23;
  machine.now.tm_min = 59;
  machine.now.tm_sec = 58;
  const std::vector<unsigned char> header = {1, '3', 31, 12, 31, 23, 59, 58};
  for (TSystemInfoEncrypt encrypt : {FailingEncrypt, OverlongEncrypt}) {
    unsigned char record[kSystemInfoRecordSize];
    memset(record, 0xAA, sizeof record);
    size_t length = BuildSystemInfoRecord("2@x", 3, false, encrypt, record);
    ASSERT_EQ(length, 8u);
    EXPECT_EQ(std::vector<unsigned char>(record, record + 8), header);
    EXPECT_EQ(record[8], 0xAA);
  }
}

}  // namespace
