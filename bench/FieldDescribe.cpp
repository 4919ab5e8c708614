// Cost of encoding and decoding one record of 50 members with its field
// description; the time per iteration is the time per record. The counter
// allocs_per_call counts heap allocations made inside the measured calls.
#include "datastruct/FieldDescribe.h"

#include "AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>

namespace {

// Ten blocks of five members, a mix like the trading records': code, volume,
// price, flag, text.
#define QDXC_BENCH_BLOCKS(X) X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9)

// Each expansion declares block n's five members; the sizes passed to AddMember below must match
// these declarations.
#define QDXC_BENCH_MEMBERS(n) \
  char Code##n[31];           \
  int Volume##n;              \
  double Price##n;            \
  char Flag##n;               \
  char Text##n[21];

// Fifty members in all, with m_Describe as its field description.
struct TBenchField {
  QDXC_BENCH_BLOCKS(QDXC_BENCH_MEMBERS)
  static CFieldDescribe m_Describe;
};

// Adds block n's five members by offset, size and name, in declaration order.
#define QDXC_BENCH_DESCRIBE(n)                                                     \
  d.AddMember(MEMBER_TYPE_CHAR, offsetof(TBenchField, Code##n), 31, "Code" #n);    \
  d.AddMember(MEMBER_TYPE_INT, offsetof(TBenchField, Volume##n), 4, "Volume" #n);  \
  d.AddMember(MEMBER_TYPE_DOUBLE, offsetof(TBenchField, Price##n), 8, "Price" #n); \
  d.AddMember(MEMBER_TYPE_CHAR, offsetof(TBenchField, Flag##n), 1, "Flag" #n);     \
  d.AddMember(MEMBER_TYPE_CHAR, offsetof(TBenchField, Text##n), 21, "Text" #n);

// Given to the m_Describe constructor below; expanding the ten blocks registers all 50 members.
void DescribeBenchField() {
  CFieldDescribe& d = TBenchField::m_Describe;
  QDXC_BENCH_BLOCKS(QDXC_BENCH_DESCRIBE)
}

}  // namespace

CFieldDescribe TBenchField::m_Describe(0x0999, sizeof(TBenchField), "TBenchField", "bench",
                                       DescribeBenchField);

namespace {

TBenchField SampleRecord() {
  TBenchField f;
  memset(&f, 0, sizeof(f));
  // Fills 30 bytes, 'a' to 'z' then 'a' to 'd' (i = 29 gives 29 % 26 = 3), leaving the last byte
  // zero from the memset.
  for (int i = 0; i < 31 - 1; i++) f.Code0[i] = static_cast<char>('a' + i % 26);
  // One int and one double get non-zero values, so the stream carries each member kind with data.
  f.Volume3 = 1234;
  f.Price7 = 4321.5;
  return f;
}

void ReportAllocations(benchmark::State& state, long before) {
  // kAvgIterations divides the total by the iteration count: 2000 allocations over 1000 iterations
  // report 2.
  state.counters["allocs_per_call"] = benchmark::Counter(
      static_cast<double>(HeapAllocations() - before), benchmark::Counter::kAvgIterations);
  state.counters["members"] = TBenchField::m_Describe.GetMemberCount();
}

void BM_StructToStream(benchmark::State& state) {
  TBenchField record = SampleRecord();
  char stream[sizeof(TBenchField)];
  // Read after setup, so only allocations inside the measured loop are counted.
  long before = HeapAllocations();
  for (auto _ : state) {
    TBenchField::m_Describe.StructToStream(&record, stream);
    // DoNotOptimize and ClobberMemory keep the writes to stream from being dropped as unused.
    benchmark::DoNotOptimize(stream);
    benchmark::ClobberMemory();
  }
  ReportAllocations(state, before);
}
BENCHMARK(BM_StructToStream);

void BM_StreamToStruct(benchmark::State& state) {
  TBenchField record = SampleRecord();
  char stream[sizeof(TBenchField)];
  // Encoded once before timing; each iteration then decodes the same bytes, with the describer's
  // stream size as length.
  TBenchField::m_Describe.StructToStream(&record, stream);
  int length = TBenchField::m_Describe.GetStreamSize();
  TBenchField target;
  long before = HeapAllocations();
  for (auto _ : state) {
    TBenchField::m_Describe.StreamToStruct(&target, stream, length);
    benchmark::DoNotOptimize(&target);
    benchmark::ClobberMemory();
  }
  ReportAllocations(state, before);
}
BENCHMARK(BM_StreamToStruct);

}  // namespace
