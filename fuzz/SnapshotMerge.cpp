// Merges arbitrary incremental market-data bodies, as a front would send
// them, into a small snapshot store, and checks after each body that the
// index still walks every record once in key order and that every record is
// found under its own key. Input: a run of bodies, each behind a 2-byte
// big-endian length (the last one takes what remains).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Small enough that the record limit is reached too.
  CVorelTopicDepthMarketDataStorage store(16);
  const char* cursor = reinterpret_cast<const char*>(data);
  const char* end = cursor + size;
  while (cursor < end) {
    size_t length = static_cast<size_t>(end - cursor);
    if (length >= 2) {
      const size_t announced = (static_cast<size_t>(static_cast<uint8_t>(cursor[0])) << 8) |
                               static_cast<uint8_t>(cursor[1]);
      cursor += 2;
      length -= 2;
      if (announced < length) length = announced;
    }
    store.MergeIncrementalBody(cursor, cursor + length);
    cursor += length;
    CheckIndex(store);
  }
  return 0;
}
