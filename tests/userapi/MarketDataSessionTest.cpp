// Market data over the trading session against the loopback test front: the
// incremental merge and its callback under the market-data lock, the full
// merge's hook, and the store emptied when the session is lost.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "ApiWithFront.h"
#include "MarketDataBytes.h"
#include "userapi/VorelTopicDepthMarketDataStorage.h"

using namespace md_bytes;

namespace {

class CDepthSpi : public CRecordingSpi {
 public:
  void OnRtnDepthMarketData(kvq_vemi::CVorelQdxcDepthMarketDataField* record) override {
    {
      // The inner scope releases the mutex before m_onDepth runs, so a hook that blocks on another
      // thread does not also block Records or Addresses.
      std::lock_guard<std::mutex> lock(m_mutex);
      // The record is copied as the dictionary's depth type, so tests can compare it member by
      // member.
      m_records.push_back(*reinterpret_cast<CQDXDepthMarketDataField*>(record));
      // The pointer is kept to check that the record handed over is the stored snapshot itself.
      m_addresses.push_back(record);
    }
    if (m_onDepth) m_onDepth(record);
    // Incremented only after the hook returns, so waiting for a count means those callbacks have
    // finished.
    m_calls++;
  }
  std::vector<CQDXDepthMarketDataField> Records() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
  }
  std::vector<const void*> Addresses() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_addresses;
  }
  std::function<void(kvq_vemi::CVorelQdxcDepthMarketDataField*)> m_onDepth;
  std::atomic<int> m_calls{0};

 private:
  std::mutex m_mutex;
  std::vector<CQDXDepthMarketDataField> m_records;
  std::vector<const void*> m_addresses;
};

TMessage Incremental(const std::string& body) {
  TMessage message;
  message.tid = 0xF103;
  message.body = body;
  return message;
}

// Whether another thread gets the lock while the caller waits for it.
bool LockIsFree(CSpinLock& lock) {
  std::atomic<bool> taken{false};
  std::thread other([&] {
    lock.Lock();
    taken = true;
    lock.UnLock();
  });
  // Gives the other thread up to 5000 ms to take and release the lock.
  const bool free = WaitUntil([&] { return taken.load(); }, 5000);
  if (!free) {
    ADD_FAILURE() << "the lock stayed held; the test process cannot end cleanly";
    // A thread stuck in Lock would make join block forever, and destroying a joinable std::thread
    // calls terminate, so the thread is detached instead.
    other.detach();
    return false;
  }
  other.join();
  return true;
}

class MarketDataSessionTest : public ApiWithFront {
 protected:
  void StartWithDepthSpi() {
    Start();
    // Registered after Start, so depth callbacks reach m_depth.
    m_api->RegisterSpi(&m_depth);
  }
  int StoredCount() {
    // The count is read under the market-data lock, the same lock the callbacks are checked to run
    // under.
    CLockGuard<CSpinLock> guard(m_api->GetMarketDataLock());
    return m_api->GetSnapshotStore().GetCount();
  }
  CDepthSpi m_depth;
};

TEST_F(MarketDataSessionTest, IncrementalPackageDeliversTheMergedSnapshot) {
  StartWithDepthSpi();
  ASSERT_TRUE(m_front.SendMessage(Incremental(UpdateTime("IF2612", "CFFEX") +
                                              LastMatch(4000.5, 10, 1e6, 7.0))));
  // A package without the update-time sub-field produces no callback, so only two records arrive.
  ASSERT_TRUE(m_front.SendMessage(Incremental(LastMatch(1, 1, 1, 1))));  // no update time
  ASSERT_TRUE(m_front.SendMessage(Incremental(UpdateTime("IF2612", "CFFEX") +
                                              BestPrice(4000.0, 3, 4001.0, 4, 0.0))));
  ASSERT_TRUE(Marker());

  const std::vector<CQDXDepthMarketDataField> records = m_depth.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].LastPrice, 4000.5);  // kept from the first package
  EXPECT_EQ(records[1].BidPrice1, 4000.0);
  EXPECT_EQ(records[1].AskVolume1, 4);
  // The record handed over is the stored snapshot itself.
  CLockGuard<CSpinLock> guard(m_api->GetMarketDataLock());
  EXPECT_EQ(m_depth.Addresses()[1],
            static_cast<const void*>(m_api->GetSnapshotStore().Lookup("IF2612", "CFFEX")));
}

TEST_F(MarketDataSessionTest, IncrementalCallbackRunsUnderTheMarketDataLock) {
  StartWithDepthSpi();
  std::atomic<bool> inCallback{false}, trying{false}, leaving{false}, leftBeforeTaken{false};
  std::thread contender([&] {
    // On a timeout the contender returns without setting leftBeforeTaken, so the check fails.
    if (!WaitUntil([&] { return inCallback.load(); }, 5000)) return;
    trying = true;
    m_api->GetMarketDataLock().Lock();
    leftBeforeTaken = leaving.load();
    m_api->GetMarketDataLock().UnLock();
  });
  m_depth.m_onDepth = [&](kvq_vemi::CVorelQdxcDepthMarketDataField*) {
    inCallback = true;
    // The callback waits until the contender is trying to lock, then holds on for 20 ms before
    // setting leaving; if the library holds the lock during the callback, the contender only gets
    // it after leaving is set.
    WaitUntil([&] { return trying.load(); }, 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    leaving = true;
  };
  ASSERT_TRUE(m_front.SendMessage(Incremental(UpdateTime("a", "X"))));
  ASSERT_TRUE(WaitUntil([&] { return m_depth.m_calls.load() == 1; }));
  contender.join();
  EXPECT_TRUE(leftBeforeTaken) << "another thread took the lock during the callback";
}

TEST_F(MarketDataSessionTest, FullMergeHookStoresAndReleasesTheLock) {
  StartWithDepthSpi();
  CQDXDepthMarketDataField field;
  memset(&field, 0, sizeof field);
  strcpy(field.InstrumentID, "ag2612");
  strcpy(field.ExchangeID, "SHFE");
  // A price this small is expected to be stored as 0.0 while the caller's record keeps its own
  // value.
  field.LastPrice = 5e-10;
  field.Volume = 3;
  const CQDXDepthMarketDataField before = field;
  m_api->OnRtnDepthMarketData(&field);
  EXPECT_EQ(DifferingMembers(field, before), "");  // the record itself is not changed
  // The hook must return with the lock released, or the guard on the next line would never be
  // taken.
  ASSERT_TRUE(LockIsFree(m_api->GetMarketDataLock()));
  CLockGuard<CSpinLock> guard(m_api->GetMarketDataLock());
  const CVorelTopicDepthMarketDataField* stored =
      m_api->GetSnapshotStore().Lookup("ag2612", "SHFE");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->Volume, 3);
  EXPECT_EQ(stored->LastPrice, 0.0);
  EXPECT_EQ(m_depth.m_calls.load(), 0);  // the hook calls no callback
}

TEST_F(MarketDataSessionTest, LostSessionEmptiesTheStore) {
  StartWithDepthSpi();
  ASSERT_TRUE(m_front.SendMessage(Incremental(UpdateTime("a", "X") + LastMatch(1, 1, 1, 1))));
  ASSERT_TRUE(m_front.SendMessage(Incremental(UpdateTime("b", "X"))));
  ASSERT_TRUE(Marker());
  ASSERT_EQ(StoredCount(), 2);
  const int sessions = m_front.Sessions();
  m_front.Drop();
  // Any SPI call after the drop is taken as the sign of disconnection.
  ASSERT_TRUE(WaitUntil([&] { return m_depth.CallCount() > 0; })) << "no disconnect";
  EXPECT_EQ(StoredCount(), 0);
  // Merges start over on the next session.
  ASSERT_TRUE(m_front.WaitForTid(kTidHandshake, 10000, nullptr, sessions + 1));
  ASSERT_TRUE(m_front.SendMessage(Incremental(UpdateTime("a", "X"))));
  ASSERT_TRUE(Marker());
  const std::vector<CQDXDepthMarketDataField> records = m_depth.Records();
  ASSERT_EQ(records.size(), 3u);
  // LastPrice is 0, so the new session's merge for "a" started from an empty snapshot rather than
  // from the lost session's value of 1.
  EXPECT_EQ(records[2].LastPrice, 0.0);
  EXPECT_EQ(StoredCount(), 1);
}

}  // namespace
