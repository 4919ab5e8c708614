// The snapshot store of depth market data: the last known record of every
// instrument the API object has heard of, one per (InstrumentID, ExchangeID),
// fed by the full and the incremental market data of the trading session and
// completing the text records of the UDP and multicast receivers.
//
// The store takes no lock: its owner's market-data lock guards every call
// (CVorelQdxcUserApiImplBase::GetMarketDataLock).
//
// Copy rules, for every value that enters or leaves the store: a character
// array keeps at most its width minus one characters and is zero after the
// text; a double strictly between -1e-9 and 1e-9 becomes +0.0 (DBL_MAX and
// NaN stay); integers are copied as they are.
//
// The store has no record limit unless one is set (the build setting
// QDXC_SNAPSHOT_RECORD_LIMIT above 0). At a set limit a new instrument is not
// stored: its full records and text records are delivered as they came, its
// incremental packages are dropped; one line says that the limit was reached
// and, when the store is cleared or destroyed, one line how many packages
// were dropped.
#ifndef QDXC_USERAPI_VORELTOPICDEPTHMARKETDATASTORAGE_H
#define QDXC_USERAPI_VORELTOPICDEPTHMARKETDATASTORAGE_H

#include "dictionary/QdxData.h"
#include "userapi/Storage.h"

// The depth market data record with its sequence series (0 throughout this
// library); its leading part is kvq_vemi::CVorelQdxcDepthMarketDataField.
struct CVorelTopicDepthMarketDataField : CQDXDepthMarketDataField {
  unsigned short SequenceSeries;
};

class CVorelTopicDepthMarketDataStorage : public CStorage<CVorelTopicDepthMarketDataField> {
 public:
  // Limited by the build setting QDXC_SNAPSHOT_RECORD_LIMIT (0: no limit,
  // the default).
  CVorelTopicDepthMarketDataStorage();
  // recordLimit 0 or less: no limit.
  explicit CVorelTopicDepthMarketDataStorage(int recordLimit);
  ~CVorelTopicDepthMarketDataStorage() override;

  // Orders by SequenceSeries, then InstrumentID, then ExchangeID (byte-wise);
  // -1, 0 or 1.
  static int CompareFuncBySequenceSeriesInstrumentIDExchangeID(const void* a, const void* b);

  // The snapshot of (instrument, exchange), each cut to its width; null.
  CVorelTopicDepthMarketDataField* Lookup(const char* instrumentId, const char* exchangeId) const;

  // Full merge: every member of the field into the snapshot of its
  // instrument and exchange (added when absent).
  void MergeFull(const CQDXDepthMarketDataField& field);

  // The first update-time sub-field of a package body; false when none.
  static bool FindUpdateTime(const char* begin, const char* end,
                             CQDXMarketDataUpdateTimeField* updateTime);
  // Incremental merge of a package body whose update-time sub-field is
  // given: the snapshot it names (added when absent) takes the update-time
  // members and then every market-data sub-field of the body in order.
  // Returns the merged record, valid until the next call or clearing; null
  // when the package is dropped (a new instrument at the record limit).
  // A sub-field naming another exchange moves the snapshot to that key, or
  // is ignored when another snapshot holds that key already.
  CVorelTopicDepthMarketDataField* MergeIncremental(const CQDXMarketDataUpdateTimeField& updateTime,
                                                    const char* begin, const char* end);
  // Both steps for a whole body; null (nothing merged) without update time
  // or when the package is dropped.
  CVorelTopicDepthMarketDataField* MergeIncrementalBody(const char* begin, const char* end);

  // Completes a record parsed from a receiver's text record (doubles without
  // a value hold DBL_MAX) from its instrument's snapshot, refreshing six of
  // the snapshot's values from it; without a snapshot the record is stored
  // as one. A record without ExchangeID finds its instrument's snapshot of
  // the lowest ExchangeID that is not empty, else the one without exchange,
  // and takes that ExchangeID. The caller then delivers the record.
  void CompleteTextRecord(CQDXDepthMarketDataField* record);

  // Copies one depth record into another with the copy rules.
  static void CopyDepthRecord(CQDXDepthMarketDataField* to, const CQDXDepthMarketDataField& from);

  int GetRecordLimit() const { return m_recordLimit; }
  // Clear, and the limit's line may be printed again.
  void ClearAll();

 protected:
  void CopyRecord(CVorelTopicDepthMarketDataField* stored,
                  const CVorelTopicDepthMarketDataField& record) override;

 private:
  // The snapshot of the key, added (zero but its key) when absent; null
  // when the store is full.
  CVorelTopicDepthMarketDataField* FindOrAdd(const char* instrumentId, const char* exchangeId);
  CVorelTopicDepthMarketDataField* FindForTextRecord(const CQDXDepthMarketDataField& record) const;
  bool IsFull();
  // The line with the number of dropped packages, when there are any.
  void ReportDropped();
  void MergeSubField(CVorelTopicDepthMarketDataField* record, unsigned short fieldId,
                     const char* body, int length);
  void ChangeExchange(CVorelTopicDepthMarketDataField* record, const char* exchangeId);

  int m_recordLimit;
  bool m_limitReported;
  long long m_dropped;
};

#endif
