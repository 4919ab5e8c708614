// Encoding and decoding of two large field classes through their
// descriptions: time per record, and heap allocations per record (expected 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "dictionary/QdxData.h"

namespace {

std::atomic<long> heapAllocations{0};

}  // namespace

// Counting replacement of the global allocation functions, malloc-backed on
// both sides (GCC cannot see that the pair matches).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  heapAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

template <typename TField>
void Fill(TField& field) {
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&field);
  for (std::size_t i = 0; i < sizeof field; i++) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
}

template <typename TField>
void BM_Encode(benchmark::State& state) {
  TField field;
  Fill(field);
  std::vector<char> stream(TField::m_Describe.GetStreamSize());
  const long before = heapAllocations.load();
  for (auto _ : state) {
    TField::m_Describe.StructToStream(&field, stream.data());
    benchmark::DoNotOptimize(stream.data());
    benchmark::ClobberMemory();
  }
  state.counters["allocs_per_record"] = benchmark::Counter(
      static_cast<double>(heapAllocations.load() - before), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(state.iterations() * TField::m_Describe.GetStreamSize());
}

template <typename TField>
void BM_Decode(benchmark::State& state) {
  TField field;
  Fill(field);
  std::vector<char> stream(TField::m_Describe.GetStreamSize());
  TField::m_Describe.StructToStream(&field, stream.data());
  const int length = static_cast<int>(stream.size());
  const long before = heapAllocations.load();
  for (auto _ : state) {
    TField::m_Describe.StreamToStruct(&field, stream.data(), length);
    benchmark::DoNotOptimize(&field);
    benchmark::ClobberMemory();
  }
  state.counters["allocs_per_record"] = benchmark::Counter(
      static_cast<double>(heapAllocations.load() - before), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(state.iterations() * TField::m_Describe.GetStreamSize());
}

BENCHMARK_TEMPLATE(BM_Encode, CQDXDepthMarketDataField);
BENCHMARK_TEMPLATE(BM_Decode, CQDXDepthMarketDataField);
BENCHMARK_TEMPLATE(BM_Encode, CQDXOrderField);
BENCHMARK_TEMPLATE(BM_Decode, CQDXOrderField);

}  // namespace
