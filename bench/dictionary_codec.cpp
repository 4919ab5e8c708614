// Encoding and decoding of two large field classes through their
// descriptions, each as a multiple of a memcpy of the same stream bytes
// measured alternately in the same run (counter x_memcpy), and heap
// allocations per record (expected 0). Run, for example:
//   nice build-rel/bench/bench_dictionary_codec --benchmark_repetitions=10
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "AllocationCounter.h"
#include "Ratio.h"
#include "dictionary/QdxData.h"

namespace {

const int kBatch = 2000;

template <typename TField>
void Fill(TField& field) {
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&field);
  for (std::size_t i = 0; i < sizeof field; i++) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
}

// The baseline: one memcpy of the stream size, of a size the compiler does
// not know.
void CopyStream(char* to, const char* from, int size) {
  for (int i = 0; i < kBatch; i++) {
    benchmark::DoNotOptimize(to);
    memcpy(to, from, static_cast<size_t>(size));
    benchmark::ClobberMemory();
  }
}

template <typename TField>
void BM_Encode(benchmark::State& state) {
  TField field;
  Fill(field);
  const CFieldDescribe& describe = TField::m_Describe;
  const int size = describe.GetStreamSize();
  std::vector<char> stream(static_cast<size_t>(size));
  std::vector<char> copy(static_cast<size_t>(size));
  CRatio ratio;
  for (auto _ : state) {
    ratio.Alternate([&] { CopyStream(copy.data(), stream.data(), size); },
                    [&] {
                      for (int i = 0; i < kBatch; i++) {
                        benchmark::DoNotOptimize(&field);
                        describe.StructToStream(&field, stream.data());
                        benchmark::ClobberMemory();
                      }
                    },
                    kBatch);
  }
  state.counters["stream_bytes"] = size;
  ratio.Report(state, "x_memcpy");
}

template <typename TField>
void BM_Decode(benchmark::State& state) {
  TField field;
  Fill(field);
  const CFieldDescribe& describe = TField::m_Describe;
  const int size = describe.GetStreamSize();
  std::vector<char> stream(static_cast<size_t>(size));
  std::vector<char> copy(static_cast<size_t>(size));
  describe.StructToStream(&field, stream.data());
  CRatio ratio;
  for (auto _ : state) {
    ratio.Alternate([&] { CopyStream(copy.data(), stream.data(), size); },
                    [&] {
                      for (int i = 0; i < kBatch; i++) {
                        benchmark::DoNotOptimize(stream.data());
                        describe.StreamToStruct(&field, stream.data(), size);
                        benchmark::ClobberMemory();
                      }
                    },
                    kBatch);
  }
  state.counters["stream_bytes"] = size;
  ratio.Report(state, "x_memcpy");
}

BENCHMARK_TEMPLATE(BM_Encode, CQDXDepthMarketDataField);
BENCHMARK_TEMPLATE(BM_Decode, CQDXDepthMarketDataField);
BENCHMARK_TEMPLATE(BM_Encode, CQDXOrderField);
BENCHMARK_TEMPLATE(BM_Decode, CQDXOrderField);

}  // namespace
