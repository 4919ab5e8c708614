// Merges of incremental market data (update time, last match and best price)
// into the snapshot store, round robin over 1,000 instruments: merges per
// second (items_per_second), the time of a merge as a multiple of only
// decoding the same sub-fields (x_decode, measured alternately in the same
// run) and heap allocations per merge: 0 once every instrument is stored;
// a merge that adds an instrument allocates (BM_MergeNewInstruments).
//   nice build-rel/bench/bench_SnapshotMergeBench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "Ratio.h"
#include "datastruct/FieldIterator.h"
#include "userapi/VorelTopicDepthMarketDataStorage.h"

namespace {

const int kInstruments = 1000;

template <class TField>
void AppendField(std::string* body, const TField& field) {
  const CFieldDescribe& d = TField::m_Describe;
  const int size = d.GetStreamSize();
  const size_t at = body->size();
  body->resize(at + 4 + static_cast<size_t>(size));
  char* p = &(*body)[at];
  p[0] = static_cast<char>(d.GetFieldID() >> 8);
  p[1] = static_cast<char>(d.GetFieldID() & 0xFF);
  p[2] = static_cast<char>(size >> 8);
  p[3] = static_cast<char>(size & 0xFF);
  d.StructToStream(&field, p + 4);
}

std::vector<std::string> Bodies(const char* prefix) {
  std::vector<std::string> bodies;
  for (int i = 0; i < kInstruments; i++) {
    CQDXMarketDataUpdateTimeField time;
    memset(&time, 0, sizeof time);
    snprintf(time.InstrumentID, sizeof time.InstrumentID, "%s%04d", prefix, i);
    strcpy(time.ExchangeID, "SHFE");
    strcpy(time.UpdateTime, "09:30:01");
    CQDXMarketDataLastMatchField last = {4000.0 + i, i, 1e6, 10.0};
    CQDXMarketDataBestPriceField best = {3999.0, 5, 4001.0, 6, 0.0};
    std::string body;
    AppendField(&body, time);
    AppendField(&body, last);
    AppendField(&body, best);
    bodies.push_back(body);
  }
  return bodies;
}

// The baseline: decoding every field of the body, nothing stored.
void DecodeOnly(const std::string& body) {
  alignas(8) char decoded[512];
  for (CFieldTypeIterator it(body.data(), body.data() + body.size()); !it.IsEnd(); it.Next()) {
    const CFieldDescribe* d = it.GetFieldID() == 0x2439   ? &CQDXMarketDataUpdateTimeField::m_Describe
                              : it.GetFieldID() == 0x2433 ? &CQDXMarketDataLastMatchField::m_Describe
                                                          : &CQDXMarketDataBestPriceField::m_Describe;
    it.Retrieve(d, decoded);
    benchmark::DoNotOptimize(decoded);
  }
}

void BM_MergeIncremental(benchmark::State& state) {
  const std::vector<std::string> bodies = Bodies("cu");
  CVorelTopicDepthMarketDataStorage store;
  for (const std::string& body : bodies) store.MergeIncrementalBody(body.data(), body.data() + body.size());
  CRatio ratio;
  for (auto _ : state) {
    ratio.Alternate([&] { for (const std::string& b : bodies) DecodeOnly(b); },
                    [&] {
                      for (const std::string& b : bodies) {
                        benchmark::DoNotOptimize(store.MergeIncrementalBody(b.data(), b.data() + b.size()));
                      }
                    },
                    kInstruments);
  }
  state.SetItemsProcessed(state.iterations() * kInstruments);
  ratio.Report(state, "x_decode");
}

void BM_MergeNewInstruments(benchmark::State& state) {
  const std::vector<std::string> bodies = Bodies("ni");
  long allocations = 0;
  long merges = 0;
  for (auto _ : state) {
    CVorelTopicDepthMarketDataStorage store;
    const long before = HeapAllocations();
    for (const std::string& b : bodies) store.MergeIncrementalBody(b.data(), b.data() + b.size());
    allocations += HeapAllocations() - before;
    merges += kInstruments;
  }
  state.SetItemsProcessed(merges);
  state.counters["allocs_per_op"] = static_cast<double>(allocations) / static_cast<double>(merges);
}

BENCHMARK(BM_MergeIncremental);
BENCHMARK(BM_MergeNewInstruments);

}  // namespace
