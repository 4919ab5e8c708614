// The memory-database kit against the standard containers it stands in
// for: pool units against new/delete, the AVL tree over its pool against
// std::multimap, the chunked pointer list against std::list. Each benchmark
// times its baseline in the same run and reports vs_baseline (time of the
// kit / time of the baseline, per operation) and heap_allocs_per_op, which
// is 0 where the kit's path takes nothing from the heap.
#include <benchmark/benchmark.h>

#include <chrono>
#include <list>
#include <map>
#include <random>
#include <vector>

#include "AllocationCounter.h"
#include "datastruct/AVLTree.h"
#include "datastruct/FixMem.h"
#include "datastruct/NormalMemoryAllocator.h"
#include "datastruct/PtrList.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kBatch = 64;
const int kTreeSize = 4096;
const int kBaselineRounds = 20000;

// A 64 MiB heap region with a small block table.
CNormalMemoryAllocator* Region() {
  static CNormalMemoryAllocator* region = [] {
    auto* allocator = new CNormalMemoryAllocator;
    dwMemorySize = 64ULL << 20;
    maxBlockCount = 1024;
    allocator->init(false);
    return allocator;
  }();
  return region;
}

// Nanoseconds per call of one round of the baseline, over many rounds.
template <class Round>
double BaselineNanos(Round round) {
  auto start = Clock::now();
  for (int i = 0; i < kBaselineRounds; i++) {
    round();
  }
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kBaselineRounds;
}

// Times rounds of the kit's path and reports against the baseline.
template <class Round>
void RunAgainstBaseline(benchmark::State& state, double baselineNanos, int opsPerRound,
                        Round round) {
  round();  // warm-up: chunks and blocks a first round takes are not counted
  long before = HeapAllocations();
  auto start = Clock::now();
  for (auto _ : state) {
    round();
  }
  double nanos = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                 static_cast<double>(state.iterations());
  state.counters["vs_baseline"] = nanos / baselineNanos;
  state.counters["heap_allocs_per_op"] = static_cast<double>(HeapAllocations() - before) /
                                         (static_cast<double>(state.iterations()) * opsPerRound);
}

void BM_FixMemAllocFree(benchmark::State& state) {
  CFixMem pool(64, 4096, Region(), false, -1, 0, 1);
  std::vector<void*> units(kBatch);
  double baseline = BaselineNanos([&] {
    for (void*& unit : units) {
      unit = new char[64];
    }
    benchmark::ClobberMemory();
    for (auto it = units.rbegin(); it != units.rend(); ++it) {
      delete[] static_cast<char*>(*it);
    }
  });
  RunAgainstBaseline(state, baseline, kBatch, [&] {
    for (void*& unit : units) {
      unit = pool.alloc();
    }
    benchmark::ClobberMemory();
    for (auto it = units.rbegin(); it != units.rend(); ++it) {
      pool.free(*it);
    }
  });
}
BENCHMARK(BM_FixMemAllocFree);

struct TRecord {
  int key;
};

int CompareRecords(const void* a, const void* b) {
  int x = static_cast<const TRecord*>(a)->key;
  int y = static_cast<const TRecord*>(b)->key;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// One round: a record leaves the index and comes back under a new key.
void BM_AVLTreeRekey(benchmark::State& state) {
  std::mt19937 random(7);
  std::vector<TRecord> records(kTreeSize);
  CAVLTree tree(kTreeSize, CompareRecords, Region(), false, -1, 0);
  std::vector<CAVLNode*> nodes;
  std::multimap<int, TRecord*> model;
  std::vector<std::multimap<int, TRecord*>::iterator> entries;
  for (TRecord& record : records) {
    record.key = static_cast<int>(random() % 100000);
    nodes.push_back(tree.addObject(&record));
    entries.push_back(model.insert({record.key, &record}));
  }
  size_t next = 0;
  double baseline = BaselineNanos([&] {
    size_t i = next++ % records.size();
    model.erase(entries[i]);
    entries[i] = model.insert({static_cast<int>(random() % 100000), &records[i]});
  });
  next = 0;
  RunAgainstBaseline(state, baseline, 1, [&] {
    size_t i = next++ % records.size();
    records[i].key = static_cast<int>(random() % 100000);
    nodes[i] = tree.updateNode(nodes[i]);
  });
}
BENCHMARK(BM_AVLTreeRekey);

void BM_PtrListInsertErase(benchmark::State& state) {
  CPtrList list;
  std::list<void*> standard;
  int value = 0;
  double baseline = BaselineNanos([&] {
    for (int i = 0; i < kBatch; i++) {
      standard.push_back(&value);
    }
    while (!standard.empty()) {
      standard.erase(standard.begin());
    }
  });
  RunAgainstBaseline(state, baseline, kBatch, [&] {
    for (int i = 0; i < kBatch; i++) {
      list.Insert(list.End(), &value);
    }
    while (list.GetCount() > 0) {
      list.Erase(list.Begin());
    }
  });
}
BENCHMARK(BM_PtrListInsertErase);

}  // namespace
