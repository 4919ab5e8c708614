// Ratios against a baseline measured in the same run: the benchmark
// alternates a batch of the baseline with a batch of the path under test,
// so both see the same machine load, and reports the median of the
// per-pair quotients. Batches are timed on the thread's CPU clock, so time
// the thread spends preempted on a busy machine counts for neither.
#ifndef QDXC_BENCH_RATIO_H
#define QDXC_BENCH_RATIO_H

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "AllocationCounter.h"

// The q-quantile (0..1) of samples; sorts them.
inline double Quantile(std::vector<double>& samples, double q) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<size_t>(q * static_cast<double>(samples.size() - 1))];
}

class CRatio {
 public:
  // Times one batch of the baseline, then one of the path.
  // Heap allocations are counted within the path's batches only; opsPerBatch
  // turns them into allocations per operation.
  template <typename TBaseline, typename TPath>
  void Alternate(TBaseline baseline, TPath path, long opsPerBatch) {
    const double base = Time(baseline);
    const long allocationsBefore = HeapAllocations();
    const double measured = Time(path);
    m_allocations += HeapAllocations() - allocationsBefore;
    m_ops += opsPerBatch;
    if (base > 0) m_ratios.push_back(measured / base);
  }
  // The median of the path's time as a multiple of the baseline's, and the
  // allocations per operation of the path.
  void Report(benchmark::State& state, const char* name) {
    state.counters[name] = Quantile(m_ratios, 0.5);
    state.counters["allocs_per_op"] =
        m_ops > 0 ? static_cast<double>(m_allocations) / static_cast<double>(m_ops) : 0;
  }

 private:
  template <typename TBatch>
  static double Time(TBatch batch) {
    const double start = ThreadSeconds();
    batch();
    return ThreadSeconds() - start;
  }
  static double ThreadSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  }

  std::vector<double> m_ratios;
  long m_allocations = 0;
  long m_ops = 0;
};

#endif
