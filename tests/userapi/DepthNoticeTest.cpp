// The depth-market-data notice (0xF101) through the response dispatcher: each
// record is stored in the snapshot store first, then reaches the application
// as decoded, with the market-data lock already released.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ImplWithFront.h"
#include "MarketDataBytes.h"
#include "support/BoundedWait.h"
#include "userapi/VorelTopicDepthMarketDataStorage.h"

using namespace md_bytes;

namespace {

// The 375 stream bytes of a depth record with a key, a last price and a
// volume; every other member zero.
std::string DepthRecord(const std::string& instrument, const std::string& exchange, double last,
                        int volume) {
  std::string bytes = Text("20261214", 9) + Text(instrument, 31) + Text(exchange, 9) + Text("", 31);
  bytes += Double(last) + std::string(6 * 8, '\0');  // LastPrice .. LowestPrice
  bytes += Int(volume) + std::string(8 * 8, '\0');   // Volume, Turnover .. CurrDelta
  bytes += Text("09:00:00", 9) + Int(0);             // UpdateTime, UpdateMillisec
  bytes += std::string(10 * 12, '\0');               // five levels of bid and ask
  bytes += std::string(8, '\0') + Text("", 9) + std::string(8, '\0') + Text("", 13);
  return Field(0x0012, bytes);
}

class CLockProbeSpi : public CVorelQdxcUserSpi {
 public:
  void OnRtnDepthMarketData(kvq_vemi::CVorelQdxcDepthMarketDataField* record) override {
    std::atomic<bool> taken{false};
    std::thread other([&] {
      lock->Lock();
      taken = true;
      lock->UnLock();
    });
    lockFree = WaitUntil([&] { return taken.load(); }, 5000);
    if (lockFree) other.join(); else other.detach();
    lastPrice = record->LastPrice;
    calls++;
  }
  CSpinLock* lock = nullptr;
  std::atomic<int> calls{0};
  bool lockFree = false;
  double lastPrice = -1;
};

// The callback object outlives the API object, which TearDown releases.
class DepthNoticeTest : public ImplWithFront {
 protected:
  CLockProbeSpi spi;
};

TEST_F(DepthNoticeTest, RecordIsStoredThenDeliveredAsDecodedOutsideTheLock) {
  Start();
  spi.lock = &m_api->GetMarketDataLock();
  m_api->RegisterSpi(&spi);
  TMessage notice;
  notice.tid = 0xF101;
  notice.body = DepthRecord("ag2612", "SHFE", 5e-10, 7);
  ASSERT_TRUE(m_front.SendMessage(notice));
  ASSERT_TRUE(WaitUntil([&] { return spi.calls.load() == 1; }, 10000)) << "no callback";
  EXPECT_TRUE(spi.lockFree) << "the callback ran under the market-data lock";
  EXPECT_EQ(spi.lastPrice, 5e-10);  // as decoded, not as stored
  CLockGuard<CSpinLock> guard(m_api->GetMarketDataLock());
  const CVorelTopicDepthMarketDataField* stored = m_api->GetSnapshotStore().Lookup("ag2612", "SHFE");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->Volume, 7);
  EXPECT_EQ(stored->LastPrice, 0.0);
}

}  // namespace
