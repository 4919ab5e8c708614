// Append-to-read hand-over of a cached flow between two threads: the
// benchmark thread appends, a reader thread that is the flow's notify thread
// reads, as the request flows hand requests to the reactor thread.
#include <benchmark/benchmark.h>
#include <sys/select.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "datastruct/CachedFlow.h"
#include "event/Thread.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kMaxCached = 10000;
const int kChunkSize = 10000;

struct TRecord {
  long long appendedAt;  // Clock ticks
  char payload[56];
};

void InstallWakeUpHandler() {
  struct sigaction action {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR1, &action, nullptr);
}

// Reads the flow in order, dropping each record once read; between reads it
// waits in select, which the append's SIGUSR1 cuts short.
class ReaderThread : public CThread {
 public:
  ReaderThread(CCachedFlow& flow, long waitMicroseconds)
      : m_flow(flow), m_waitMicroseconds(waitMicroseconds) {}

  void Run() override {
    TRecord record;
    while (!m_stop.load(std::memory_order_relaxed)) {
      int next = m_read.load(std::memory_order_relaxed);
      if (m_flow.Get(next, &record, sizeof record) < 0) {
        struct timeval timeout = {0, m_waitMicroseconds};
        select(0, nullptr, nullptr, nullptr, &timeout);
        continue;
      }
      m_flow.PopFront();
      m_lastLatency.store(Clock::now().time_since_epoch().count() - record.appendedAt,
                          std::memory_order_relaxed);
      m_read.store(next + 1, std::memory_order_release);
    }
  }

  void Stop() {
    m_stop = true;
    Join();
  }
  int Read() const { return m_read.load(std::memory_order_acquire); }
  long long LastLatency() const { return m_lastLatency.load(std::memory_order_relaxed); }

 private:
  CCachedFlow& m_flow;
  long m_waitMicroseconds;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_read{0};
  std::atomic<long long> m_lastLatency{0};
};

void Stamp(TRecord& record) { record.appendedAt = Clock::now().time_since_epoch().count(); }

// Records per second from append to read, the reader never more than the
// cache bound behind.
void BM_AppendToRead(benchmark::State& state) {
  InstallWakeUpHandler();
  CCachedFlow flow(false, kMaxCached, kChunkSize);
  ReaderThread reader(flow, 1000);
  flow.SetNotifyThread(&reader);
  reader.Create();
  TRecord record{};
  int appended = 0;
  for (auto _ : state) {
    while (appended - reader.Read() >= kMaxCached) {
      std::this_thread::yield();
    }
    Stamp(record);
    flow.Append(&record, sizeof record);
    ++appended;
  }
  while (reader.Read() < appended) {
    std::this_thread::yield();
  }
  reader.Stop();
  state.SetItemsProcessed(appended);
}
BENCHMARK(BM_AppendToRead)->UseRealTime();

// Time from one append to its read by a reader asleep in select with a long
// time-out: the SIGUSR1 wake-up latency.
void BM_WakeUpLatency(benchmark::State& state) {
  InstallWakeUpHandler();
  CCachedFlow flow(false, kMaxCached, kChunkSize);
  ReaderThread reader(flow, 100000);
  flow.SetNotifyThread(&reader);
  reader.Create();
  TRecord record{};
  int appended = 0;
  for (auto _ : state) {
    // Let the reader go back into its wait before the next append.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    Stamp(record);
    flow.Append(&record, sizeof record);
    ++appended;
    while (reader.Read() < appended) {
    }
    state.SetIterationTime(
        std::chrono::duration<double>(Clock::duration(reader.LastLatency())).count());
  }
  reader.Stop();
}
BENCHMARK(BM_WakeUpLatency)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
