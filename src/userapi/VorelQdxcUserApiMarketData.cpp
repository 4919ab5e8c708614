// Market data over the trading session: the two merges into the snapshot
// store that the response dispatcher calls.
#include "dictionary/QdxData.h"
#include "userapi/VorelQdxcUserApiImplBase.h"
#include "userapi/VorelTopicDepthMarketDataStorage.h"

// Incremental market data (0xF103): merged under the market-data lock, and the
// merged snapshot delivered while the lock is still held. A package without
// its update-time sub-field is ignored before the lock is taken; one that the
// store drops (a new instrument at its record limit) is not delivered.
void CVorelQdxcUserApiImplBase::OnIntlRtnDepthMarketData(CQDXCPackage* package,
                                                         unsigned short /*series*/) {
  const char* begin = package->Address();
  const char* end = begin + package->Length();
  CQDXMarketDataUpdateTimeField updateTime;
  if (!CVorelTopicDepthMarketDataStorage::FindUpdateTime(begin, end, &updateTime)) {
    return;
  }
  CLockGuard<CSpinLock> guard(m_mdLock);
  CQDXDepthMarketDataField* merged = m_snapshotStore->MergeIncremental(updateTime, begin, end);
  CVorelQdxcUserSpi* spi = GetSpi();
  if (spi != nullptr && merged != nullptr) {
    spi->OnRtnDepthMarketData(reinterpret_cast<kvq_vemi::CVorelQdxcDepthMarketDataField*>(merged));
  }
}

// The snapshot hook of each depth record of 0xF101: the record is stored
// whole; the dispatcher delivers the record itself after the lock is gone.
void CVorelQdxcUserApiImplBase::OnRtnDepthMarketData(CQDXDepthMarketDataField* field) {
  CLockGuard<CSpinLock> guard(m_mdLock);
  m_snapshotStore->MergeFull(*field);
}
