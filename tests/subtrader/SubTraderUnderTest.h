// A sub-trader over a recording user API, with what the tests do to it: the
// user API's callbacks that set the kept AppType, and records in the form
// KVQ_GetSystemInfo gives them.
#ifndef QDXC_TESTS_SUBTRADER_SUBTRADERUNDERTEST_H
#define QDXC_TESTS_SUBTRADER_SUBTRADERUNDERTEST_H

#include <array>
#include <cstring>
#include <memory>

#include "RecordingUserApi.h"
#include "subtrader/VorelQdxcSubTraderApiImpl.h"
#include "userapi/dataCollectAesKey.h"

using TSystemInfoRecord = kvq_vemi::CVorelQdxcUserSystemInfoField;
using THeaderBlock = std::array<unsigned char, 16>;

// The first block of a record made on 5 March 2024 at 09:07:02: the header
// (1, completeness, the time) and the start of the cipher text.
inline THeaderBlock PlainHeaderBlock(char completeness = '0') {
  return {1, static_cast<unsigned char>(completeness), 24, 3, 5, 9, 7, 2,
          0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7};
}

inline THeaderBlock FirstBlock(const TSystemInfoRecord& record) {
  THeaderBlock block;
  memcpy(block.data(), record.ClientSystemInfo, block.size());
  return block;
}

// A record that passes every check once its first block is opened: a
// 264-byte ClientSystemInfo whose first block is plain enciphered with
// encipher (by default the collect-data AES key, as KVQ_GetSystemInfo does).
inline TSystemInfoRecord SystemInfoRecord(THeaderBlock plain = PlainHeaderBlock(),
                                          int (*encipher)(unsigned char*) = AES_EncodeCollectData) {
  TSystemInfoRecord record = {};
  strcpy(record.BrokerID, "0001");
  strcpy(record.UserID, "trader");
  record.ClientSystemInfoLen = 264;
  for (int i = 16; i < 264; ++i) record.ClientSystemInfo[i] = static_cast<char>(i);
  encipher(plain.data());
  memcpy(record.ClientSystemInfo, plain.data(), plain.size());
  record.ClientIPPort = 8000;
  strcpy(record.ClientLoginTime, "09:07:02");
  strcpy(record.ClientAppID, "app");
  strcpy(record.ClientPublicIP, "192.0.2.1");
  return record;
}

class CSubTraderUnderTest {
 public:
  explicit CSubTraderUnderTest(
      CQdxcSubTraderApiImpl::TBlockDecipher decipher = AES_DecodeCollectData)
      : log(std::make_shared<TInnerLog>()),
        api(new CQdxcSubTraderApiImpl(new CRecordingUserApi(log), decipher)) {}
  ~CSubTraderUnderTest() {
    if (!log->released) api->Release();
  }
  CSubTraderUnderTest(const CSubTraderUnderTest&) = delete;
  CSubTraderUnderTest& operator=(const CSubTraderUnderTest&) = delete;

  // The object the user API calls back.
  CVorelQdxcUserSpi* Callbacks() { return api; }

  // A successful authentication answer reporting appType.
  void Authenticate(char appType) {
    kvq_vemi::CVorelQdxcRspAuthenticateField answer = {};
    answer.AppType = appType;
    Callbacks()->OnRspAuthenticate(&answer, nullptr, 1, true);
  }

  std::shared_ptr<TInnerLog> log;
  CQdxcSubTraderApiImpl* api;
};

#endif
