/*
 * Keeps one depth snapshot per (instrument, exchange) in a CStorage indexed by the series,
 * instrument and exchange comparator, and merges updates into it through member maps matched by
 * name. The maps are built once on first use and pair each member of the depth record and of nine
 * incremental sub-fields with the depth member of the same name and type; CopyMember applies the
 * copy rules. Full records overwrite the mapped members. Incremental bodies start from their
 * update-time sub-field and then fold in each sub-field by field id. Text records are completed
 * from their snapshot and refresh part of it. An optional record limit stops new snapshots and
 * counts the dropped incremental packages.
 */
#include "userapi/VorelTopicDepthMarketDataStorage.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "datastruct/FieldIterator.h"
#include "utility/Stop.h"

namespace {

using TRecord = CVorelTopicDepthMarketDataField;

const double kZeroBand = 1e-9;

// The copy rules for one value.
void CopyTextMember(char* to, int toSize, const char* from, int fromSize) {
  // The text is cut at the shorter of the source width and the target width minus one, so at least
  // one zero byte always ends the target. For example, a 9-byte source into a 6-byte target copies
  // at most 5 characters and zeroes the remaining bytes.
  const int limit = fromSize < toSize - 1 ? fromSize : toSize - 1;
  const size_t length = strnlen(from, static_cast<size_t>(limit));
  memmove(to, from, length);
  memset(to + length, 0, static_cast<size_t>(toSize) - length);
}

// Values inside the band collapse to +0.0, which also turns -0.0 into +0.0. NaN fails both
// comparisons and DBL_MAX lies outside the band, so both are kept.
double StoredDouble(double value) { return value > -kZeroBand && value < kZeroBand ? 0.0 : value; }

template <size_t N>
void CopyText(char (&to)[N], const char* from, size_t fromSize) {
  CopyTextMember(to, static_cast<int>(N), from, static_cast<int>(fromSize));
}

// One member of a field class and the member of the depth record that takes
// its value.
struct TMemberCopy {
  int from;  // offset in the source structure
  int to;    // offset in the depth record
  int type;
  int fromSize;
  int toSize;
};

void CopyMember(char* to, const char* from, const TMemberCopy& member) {
  char* target = to + member.to;
  const char* source = from + member.from;
  // A one-character member falls to the raw copy in the else branch; as text, its limit would be 0
  // and it would always become zero.
  if (member.type == MEMBER_TYPE_CHAR && member.toSize > 1) {
    CopyTextMember(target, member.toSize, source, member.fromSize);
  } else if (member.type == MEMBER_TYPE_DOUBLE) {
    double value;
    memcpy(&value, source, sizeof value);
    value = StoredDouble(value);
    memcpy(target, &value, sizeof value);
  } else {
    memmove(target, source, static_cast<size_t>(member.toSize));
  }
}

// The members of a field class matched by name to those of the depth record.
struct TMemberMap {
  const CFieldDescribe* describe = nullptr;
  int count = 0;
  TMemberCopy members[MAX_MEMBER_COUNT];
};

TMemberMap MapByName(const CFieldDescribe* describe) {
  const CFieldDescribe& depth = CQDXDepthMarketDataField::m_Describe;
  TMemberMap map;
  map.describe = describe;
  for (int i = 0; i < describe->GetMemberCount(); i++) {
    const TMemberDescribe& from = describe->GetMember(i);
    int j = 0;
    while (j < depth.GetMemberCount() && strcmp(depth.GetMember(j).m_szName, from.m_szName) != 0) {
      j++;
    }
    // A sub-field member with no depth member of the same name and type is treated as a design
    // error while the tables are built.
    if (j == depth.GetMemberCount() || depth.GetMember(j).m_nType != from.m_nType) {
      QDXC_DESIGN_ERROR("market-data sub-field member without a depth member");
    }
    const TMemberDescribe& to = depth.GetMember(j);
    map.members[map.count++] = {from.m_nStructOffset, to.m_nStructOffset, from.m_nType, from.m_nSize,
                                to.m_nSize};
  }
  return map;
}

// The sub-fields of the incremental market data whose members are merged by
// name; the exchange sub-field changes the key and is handled apart.
const unsigned short kExchangeFieldId = 0x2440;
const int kSubFieldCount = 9;

struct TMergeTables {
  TMemberMap depth;
  TMemberMap subFields[kSubFieldCount];
};

// Largest decoded sub-field structure.
const int kDecodedSize = 256;

TMergeTables BuildTables() {
  TMergeTables built;
  built.depth = MapByName(&CQDXDepthMarketDataField::m_Describe);
  const CFieldDescribe* const subFields[kSubFieldCount] = {
      &CQDXMarketDataBaseField::m_Describe,      &CQDXMarketDataStaticField::m_Describe,
      &CQDXMarketDataLastMatchField::m_Describe, &CQDXMarketDataBestPriceField::m_Describe,
      &CQDXMarketDataBid23Field::m_Describe,     &CQDXMarketDataAsk23Field::m_Describe,
      &CQDXMarketDataBid45Field::m_Describe,     &CQDXMarketDataAsk45Field::m_Describe,
      &CQDXMarketDataAveragePriceField::m_Describe,
  };
  for (int i = 0; i < kSubFieldCount; i++) {
    // MergeSubField decodes each sub-field into a fixed 256-byte stack buffer, so a larger
    // structure is rejected here.
    if (subFields[i]->GetStructSize() > kDecodedSize) {
      QDXC_DESIGN_ERROR("market-data sub-field larger than its decoding buffer");
    }
    built.subFields[i] = MapByName(subFields[i]);
  }
  return built;
}

// Built at first use, after the descriptions (built at load).
const TMergeTables& Tables() {
  // The function-local static builds the tables once, at first call, with thread-safe
  // initialization under C++11; the constructor calls Tables() so the cost is paid at
  // construction.
  static const TMergeTables tables = BuildTables();
  return tables;
}

// A lookup key: the three key members set, the others never read.
void SetKey(TRecord* key, const char* instrumentId, size_t instrumentSize, const char* exchangeId,
            size_t exchangeSize) {
  // Every key carries series 0, the same series as every record this store adds, since those start
  // zeroed.
  key->SequenceSeries = 0;
  CopyText(key->InstrumentID, instrumentId, instrumentSize);
  CopyText(key->ExchangeID, exchangeId, exchangeSize);
}

// The six values that a text record and its snapshot exchange.
double CQDXDepthMarketDataField::* const kRefreshed[] = {
    &CQDXDepthMarketDataField::LowerLimitPrice,    &CQDXDepthMarketDataField::UpperLimitPrice,
    &CQDXDepthMarketDataField::PreDelta,           &CQDXDepthMarketDataField::PreClosePrice,
    &CQDXDepthMarketDataField::PreSettlementPrice, &CQDXDepthMarketDataField::CurrDelta,
};

// Price levels 2 to 5, which a text record takes from its snapshot.
double CQDXDepthMarketDataField::* const kLevelPrices[] = {
    &CQDXDepthMarketDataField::BidPrice2, &CQDXDepthMarketDataField::BidPrice3,
    &CQDXDepthMarketDataField::BidPrice4, &CQDXDepthMarketDataField::BidPrice5,
    &CQDXDepthMarketDataField::AskPrice2, &CQDXDepthMarketDataField::AskPrice3,
    &CQDXDepthMarketDataField::AskPrice4, &CQDXDepthMarketDataField::AskPrice5,
};
int CQDXDepthMarketDataField::* const kLevelVolumes[] = {
    &CQDXDepthMarketDataField::BidVolume2, &CQDXDepthMarketDataField::BidVolume3,
    &CQDXDepthMarketDataField::BidVolume4, &CQDXDepthMarketDataField::BidVolume5,
    &CQDXDepthMarketDataField::AskVolume2, &CQDXDepthMarketDataField::AskVolume3,
    &CQDXDepthMarketDataField::AskVolume4, &CQDXDepthMarketDataField::AskVolume5,
};

bool HasNoValue(double value) { return value == DBL_MAX || std::fabs(value) <= kZeroBand; }

}  // namespace

#ifndef QDXC_SNAPSHOT_RECORD_LIMIT
#define QDXC_SNAPSHOT_RECORD_LIMIT 0
#endif

CVorelTopicDepthMarketDataStorage::CVorelTopicDepthMarketDataStorage()
    : CVorelTopicDepthMarketDataStorage(QDXC_SNAPSHOT_RECORD_LIMIT) {}

CVorelTopicDepthMarketDataStorage::CVorelTopicDepthMarketDataStorage(int recordLimit)
    : m_recordLimit(recordLimit), m_limitReported(false), m_dropped(0) {
  // Index 0 holds the series, instrument and exchange order that Lookup and FindForTextRecord
  // search.
  AddIndex(&CompareFuncBySequenceSeriesInstrumentIDExchangeID);
  Tables();
}

CVorelTopicDepthMarketDataStorage::~CVorelTopicDepthMarketDataStorage() { ReportDropped(); }

int CVorelTopicDepthMarketDataStorage::CompareFuncBySequenceSeriesInstrumentIDExchangeID(
    const void* a, const void* b) {
  const auto* x = static_cast<const TRecord*>(a);
  const auto* y = static_cast<const TRecord*>(b);
  if (x->SequenceSeries != y->SequenceSeries) {
    return x->SequenceSeries < y->SequenceSeries ? -1 : 1;
  }
  int order = strncmp(x->InstrumentID, y->InstrumentID, sizeof x->InstrumentID);
  if (order == 0) {
    order = strncmp(x->ExchangeID, y->ExchangeID, sizeof x->ExchangeID);
  }
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void CVorelTopicDepthMarketDataStorage::CopyDepthRecord(CQDXDepthMarketDataField* to,
                                                        const CQDXDepthMarketDataField& from) {
  const TMemberMap& depth = Tables().depth;
  for (int i = 0; i < depth.count; i++) {
    CopyMember(reinterpret_cast<char*>(to), reinterpret_cast<const char*>(&from), depth.members[i]);
  }
}

void CVorelTopicDepthMarketDataStorage::CopyRecord(TRecord* stored, const TRecord& record) {
  CopyDepthRecord(stored, record);
  // The depth map only covers the depth members, so the series, which is not one of them, is
  // copied on its own.
  stored->SequenceSeries = record.SequenceSeries;
}

TRecord* CVorelTopicDepthMarketDataStorage::Lookup(const char* instrumentId,
                                                   const char* exchangeId) const {
  TRecord key;
  SetKey(&key, instrumentId, sizeof key.InstrumentID, exchangeId, sizeof key.ExchangeID);
  return Find(key);
}

bool CVorelTopicDepthMarketDataStorage::IsFull() {
  // A limit of 0 or less never fills the store; otherwise the store is full once the record count
  // reaches the limit, for example limit 3 with 3 snapshots.
  if (m_recordLimit <= 0 || GetCount() < m_recordLimit) {
    return false;
  }
  // The limit line is printed once, until ClearAll resets the flag.
  if (!m_limitReported) {
    m_limitReported = true;
    printf("CVorelTopicDepthMarketDataStorage: %d snapshots reached, further instruments are not "
           "stored\n",
           m_recordLimit);
    fflush(stdout);
  }
  return true;
}

TRecord* CVorelTopicDepthMarketDataStorage::FindOrAdd(const char* instrumentId,
                                                      const char* exchangeId) {
  TRecord* found = Lookup(instrumentId, exchangeId);
  if (found != nullptr) {
    return found;
  }
  if (IsFull()) {
    return nullptr;
  }
  TRecord fresh;
  memset(&fresh, 0, sizeof fresh);
  SetKey(&fresh, instrumentId, sizeof fresh.InstrumentID, exchangeId, sizeof fresh.ExchangeID);
  return AppendData(fresh);
}

void CVorelTopicDepthMarketDataStorage::ReportDropped() {
  if (m_dropped == 0) {
    return;
  }
  printf("CVorelTopicDepthMarketDataStorage: %lld incremental packages of instruments beyond %d "
         "snapshots dropped\n",
         m_dropped, m_recordLimit);
  fflush(stdout);
  m_dropped = 0;
}

void CVorelTopicDepthMarketDataStorage::MergeFull(const CQDXDepthMarketDataField& field) {
  TRecord* record = Lookup(field.InstrumentID, field.ExchangeID);
  if (record == nullptr) {
    // At the limit, a new instrument's full record is not stored and nothing is counted as
    // dropped; only incremental packages are counted.
    if (IsFull()) {
      return;
    }
    TRecord fresh;
    memset(&fresh, 0, sizeof fresh);
    SetKey(&fresh, field.InstrumentID, sizeof field.InstrumentID, field.ExchangeID,
           sizeof field.ExchangeID);
    record = AppendData(fresh);
  }
  CopyDepthRecord(record, field);
}

bool CVorelTopicDepthMarketDataStorage::FindUpdateTime(const char* begin, const char* end,
                                                       CQDXMarketDataUpdateTimeField* updateTime) {
  CNamedFieldIterator it(begin, end, &CQDXMarketDataUpdateTimeField::m_Describe);
  if (it.IsEnd()) {
    return false;
  }
  it.Retrieve(updateTime);
  return true;
}

TRecord* CVorelTopicDepthMarketDataStorage::MergeIncremental(
    const CQDXMarketDataUpdateTimeField& updateTime, const char* begin, const char* end) {
  // FindOrAdd returns null only when the instrument is new and the store is full; that package is
  // counted for ReportDropped.
  TRecord* record = FindOrAdd(updateTime.InstrumentID, updateTime.ExchangeID);
  if (record == nullptr) {
    m_dropped++;
    return nullptr;
  }
  // The key members are rewritten with the same values used to find the record, so the key stays
  // unchanged while the other update-time members are copied.
  CopyText(record->InstrumentID, updateTime.InstrumentID, sizeof updateTime.InstrumentID);
  CopyText(record->UpdateTime, updateTime.UpdateTime, sizeof updateTime.UpdateTime);
  record->UpdateMillisec = updateTime.UpdateMillisec;
  CopyText(record->ActionDay, updateTime.ActionDay, sizeof updateTime.ActionDay);
  CopyText(record->ExchangeID, updateTime.ExchangeID, sizeof updateTime.ExchangeID);
  CopyText(record->SendingTime, updateTime.SendingTime, sizeof updateTime.SendingTime);
  // Sub-fields merge in body order, so where two carry the same depth member the later one wins.
  // The update-time sub-field has no entry in the tables and matches nothing in MergeSubField.
  for (CFieldTypeIterator it(begin, end); !it.IsEnd(); it.Next()) {
    MergeSubField(record, it.GetFieldID(), it.GetFieldBody(), it.GetFieldLength());
  }
  return record;
}

TRecord* CVorelTopicDepthMarketDataStorage::MergeIncrementalBody(const char* begin,
                                                                 const char* end) {
  CQDXMarketDataUpdateTimeField updateTime;
  if (!FindUpdateTime(begin, end, &updateTime)) {
    return nullptr;
  }
  return MergeIncremental(updateTime, begin, end);
}

void CVorelTopicDepthMarketDataStorage::MergeSubField(TRecord* record, unsigned short fieldId,
                                                      const char* body, int length) {
  if (fieldId == kExchangeFieldId) {
    CQDXMarketDataExchangeField exchange;
    CQDXMarketDataExchangeField::m_Describe.StreamToStruct(&exchange, body, length);
    ChangeExchange(record, exchange.ExchangeID);
    return;
  }
  const TMergeTables& tables = Tables();
  for (const TMemberMap& map : tables.subFields) {
    if (map.describe->GetFieldID() != fieldId) {
      continue;
    }
    alignas(8) char decoded[kDecodedSize];
    map.describe->StreamToStruct(decoded, body, length);
    for (int i = 0; i < map.count; i++) {
      CopyMember(reinterpret_cast<char*>(record), decoded, map.members[i]);
    }
    return;
  }
}

void CVorelTopicDepthMarketDataStorage::ChangeExchange(TRecord* record, const char* exchangeId) {
  char cut[sizeof record->ExchangeID];
  CopyText(cut, exchangeId, sizeof cut);
  if (strcmp(record->ExchangeID, cut) == 0) {
    return;
  }
  // Two snapshots never share a key: the move is left out.
  if (Lookup(record->InstrumentID, cut) != nullptr) {
    return;
  }
  // The key edit is handed to ChangeKey rather than written directly, since the record's place in
  // the sorted index depends on ExchangeID.
  ChangeKey(record, [&cut](TRecord* moved) { CopyText(moved->ExchangeID, cut, sizeof cut); });
}

TRecord* CVorelTopicDepthMarketDataStorage::FindForTextRecord(
    const CQDXDepthMarketDataField& record) const {
  TRecord key;
  SetKey(&key, record.InstrumentID, sizeof record.InstrumentID, record.ExchangeID,
         sizeof record.ExchangeID);
  if (key.ExchangeID[0] != '\0') {
    return Find(key);
  }
  // Without exchange: the first snapshot of the instrument behind the one
  // without exchange, which is taken only when there is no other.
  CIndexNode* next = GetIndex(0)->searchFirstGreat(&key);
  if (next != nullptr) {
    auto* candidate = static_cast<TRecord*>(next->m_object);
    // If the next record has another series or instrument, the instrument has no snapshot with an
    // exchange, and the exact key without exchange is tried instead.
    if (candidate->SequenceSeries == 0 && strcmp(candidate->InstrumentID, key.InstrumentID) == 0) {
      return candidate;
    }
  }
  return Find(key);
}

void CVorelTopicDepthMarketDataStorage::CompleteTextRecord(CQDXDepthMarketDataField* record) {
  TRecord* snapshot = FindForTextRecord(*record);
  if (snapshot == nullptr) {
    // Without a snapshot the parsed record itself is stored, DBL_MAX values included, unless the
    // store is full; the record is left as parsed.
    if (!IsFull()) {
      TRecord copy;
      memset(&copy, 0, sizeof copy);
      CopyDepthRecord(&copy, *record);
      AppendData(copy);
    }
    return;
  }
  // TradingDay always comes from the snapshot. ExchangeInstID and ExchangeID come from it only
  // when the text record left them empty, which is how a record without exchange takes the
  // snapshot's exchange.
  CopyText(record->TradingDay, snapshot->TradingDay, sizeof snapshot->TradingDay);
  if (record->ExchangeInstID[0] == '\0') {
    CopyText(record->ExchangeInstID, snapshot->ExchangeInstID, sizeof snapshot->ExchangeInstID);
  }
  if (record->ExchangeID[0] == '\0') {
    CopyText(record->ExchangeID, snapshot->ExchangeID, sizeof snapshot->ExchangeID);
  }
  for (double CQDXDepthMarketDataField::*member : kRefreshed) {
    // A value missing from the text record (DBL_MAX or near zero) is taken from the snapshot, and
    // a present one refreshes the snapshot under the copy rules. For example, PreClosePrice
    // DBL_MAX in the record and 3520.0 in the snapshot gives the record 3520.0.
    if (HasNoValue(record->*member)) {
      record->*member = snapshot->*member;
    } else {
      snapshot->*member = StoredDouble(record->*member);
    }
  }
  // Levels 2 to 5 always come from the snapshot and overwrite whatever the text record held; the
  // snapshot is not updated from them.
  for (double CQDXDepthMarketDataField::*member : kLevelPrices) {
    record->*member = snapshot->*member;
  }
  for (int CQDXDepthMarketDataField::*member : kLevelVolumes) {
    record->*member = snapshot->*member;
  }
}

void CVorelTopicDepthMarketDataStorage::ClearAll() {
  ReportDropped();
  Clear();
  m_limitReported = false;
}
