// Feeds a small snapshot store the operations it sees in use, in the order
// the input gives: incremental market-data bodies, full market-data bodies
// and receivers' text records, as a front would send them, and the clearing
// at the loss of the trading session. Checks after each that the index
// still walks every record once in key order and that every record is found
// under its own key; that a merged or completed record is then in the store
// (unless the store is full) and that a cleared store is empty.
//
// Input: a sequence of operations, each a byte (its value modulo 4) and,
// but for 3, a body behind a 2-byte big-endian length (the last one takes
// what remains): 0 an incremental body, merged; 1 a full body (0xF101),
// each depth record in it merged whole; 2 a text record of a market-data
// receiver (a datagram), completed from its snapshot when it is a depth
// record; 3 the trading session lost: the store cleared.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "datastruct/FieldIterator.h"
#include "datastruct/PackageBuffer.h"
#include "dictionary/QdxData.h"
#include "udpmarketdata/UdpMDPackage.h"
#include "userapi/VorelTopicDepthMarketDataStorage.h"

namespace {

void CheckIndex(const CVorelTopicDepthMarketDataStorage& store) {
  CIndex* index = store.GetIndex(0);
  const CVorelTopicDepthMarketDataField* previous = nullptr;
  int walked = 0;
  for (CIndexNode* node = index->getSmallest(); node != nullptr; node = index->getNextNode(node)) {
    const auto* record = static_cast<const CVorelTopicDepthMarketDataField*>(node->m_object);
    if (previous != nullptr &&
        CVorelTopicDepthMarketDataStorage::CompareFuncBySequenceSeriesInstrumentIDExchangeID(
            previous, record) >= 0) {
      abort();
    }
    if (store.Lookup(record->InstrumentID, record->ExchangeID) != record) abort();
    previous = record;
    walked++;
  }
  if (walked != store.GetCount()) abort();
}

// The record's key is in the store, or the store is full.
void CheckStored(const CVorelTopicDepthMarketDataStorage& store,
                 const CQDXDepthMarketDataField& record) {
  if (store.Lookup(record.InstrumentID, record.ExchangeID) == nullptr &&
      store.GetCount() < store.GetRecordLimit()) {
    abort();
  }
}

// Each depth record of a full body, as the response dispatcher hands them
// to the store.
void MergeFullBody(CVorelTopicDepthMarketDataStorage* store, const char* begin, const char* end) {
  CQDXDepthMarketDataField field;
  memset(&field, 0, sizeof field);
  for (CNamedFieldIterator it(begin, end, &CQDXDepthMarketDataField::m_Describe); !it.IsEnd();
       it.Next()) {
    it.Retrieve(&field);
    store->MergeFull(field);
    CheckStored(*store, field);
  }
}

// A datagram read as a market-data receiver reads it, over an exact heap
// copy, and a depth record completed as the receiver has it completed.
void CompleteTextRecord(CVorelTopicDepthMarketDataStorage* store, const char* begin,
                        const char* end) {
  const int size = static_cast<int>(end - begin);
  if (size > CUdpMDPackage::kRecordBufferSize) return;
  CUdpMDPackage package;
  CPackageBuffer* buffer = new CPackageBuffer(size);
  if (size > 0) memcpy(buffer->Data(), begin, static_cast<size_t>(size));
  package.AttachBuffer(buffer);
  buffer->Release();
  if (package.GetTID() != UDPMD_TID_DEPTH_MARKET_DATA) return;
  CQDXDepthMarketDataField field;
  memset(&field, 0, sizeof field);
  unsigned int number = 0;
  package.getMarketData(number, &field);
  store->CompleteTextRecord(&field);
  CheckStored(*store, field);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Small enough that the record limit is reached too.
  CVorelTopicDepthMarketDataStorage store(16);
  const char* cursor = reinterpret_cast<const char*>(data);
  const char* end = cursor + size;
  while (cursor < end) {
    const int op = static_cast<uint8_t>(*cursor++) % 4;
    if (op == 3) {
      store.ClearAll();
      if (store.GetCount() != 0) abort();
      CheckIndex(store);
      continue;
    }
    size_t length = static_cast<size_t>(end - cursor);
    if (length >= 2) {
      const size_t announced = (static_cast<size_t>(static_cast<uint8_t>(cursor[0])) << 8) |
                               static_cast<uint8_t>(cursor[1]);
      cursor += 2;
      length -= 2;
      if (announced < length) length = announced;
    }
    if (op == 0) {
      store.MergeIncrementalBody(cursor, cursor + length);
    } else if (op == 1) {
      MergeFullBody(&store, cursor, cursor + length);
    } else {
      CompleteTextRecord(&store, cursor, cursor + length);
    }
    cursor += length;
    CheckIndex(store);
  }
  return 0;
}
