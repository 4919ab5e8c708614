// Costs of the event loop: handing an event to a running reactor thread and
// back, and one pass of the loop with idle or ready handlers.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "Ratio.h"

#include "event/EventHandler.h"
#include "event/SelectReactor.h"

namespace {

class CBenchReactor : public CSelectReactor {
 public:
  using CSelectReactor::RunPass;
};

class CCounter : public CEventHandler {
 public:
  explicit CCounter(CReactor* reactor) : CEventHandler(reactor) {}
  int HandleEvent(int, unsigned int param, void*) override {
    m_handled.store(param, std::memory_order_release);
    return static_cast<int>(param);
  }
  std::atomic<unsigned int> m_handled{0};
};

void WakeOnly(int) {}

// Post one event and wait until the reactor thread has handled it. With
// wake, the poster also sends SIGUSR1 to cut the reactor's wait short.
void PostToHandle(benchmark::State& state, bool wake) {
  signal(SIGUSR1, WakeOnly);
  CSelectReactor reactor;
  CCounter counter(&reactor);
  reactor.Create();
  while (reactor.GetRunningThreadId() == 0) {
  }
  unsigned int sequence = 0;
  for (auto _ : state) {
    ++sequence;
    counter.PostEvent(1, sequence, nullptr);
    if (wake) {
      pthread_kill(reactor.GetRunningThreadId(), SIGUSR1);
    }
    while (counter.m_handled.load(std::memory_order_acquire) != sequence) {
    }
  }
  reactor.Stop(0);
  reactor.Join();
}

void BM_PostToHandle(benchmark::State& state) { PostToHandle(state, false); }
void BM_PostToHandleWithWakeSignal(benchmark::State& state) { PostToHandle(state, true); }
BENCHMARK(BM_PostToHandle)->UseRealTime();
BENCHMARK(BM_PostToHandleWithWakeSignal)->UseRealTime();

// A post or a send to a reactor that has been idle for 3 ms, so it sleeps in
// its wait: the time until the handler has run, p50 and p99, and p50 as a
// share of the reactor's 1 ms wait (which a lost or missing wake-up would
// have to wait out). The sleep before each event is not measured.
void ToIdleReactor(benchmark::State& state, bool send) {
  CSelectReactor reactor;
  CCounter counter(&reactor);
  reactor.Create();
  while (reactor.GetRunningThreadId() == 0) {
  }
  std::vector<double> samples;
  unsigned int sequence = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    ++sequence;
    const auto start = std::chrono::steady_clock::now();
    if (send) {
      counter.SendEvent(1, sequence, nullptr);
    } else {
      counter.PostEvent(1, sequence, nullptr);
    }
    // Yielding, not spinning: on a busy machine a spinning waiter would keep
    // the reactor thread from the core it is woken onto.
    while (counter.m_handled.load(std::memory_order_acquire) != sequence) {
      std::this_thread::yield();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    samples.push_back(seconds * 1e6);
  }
  reactor.Stop(0);
  reactor.Join();
  const double p50 = Quantile(samples, 0.5);
  state.counters["p50_us"] = p50;
  state.counters["p99_us"] = Quantile(samples, 0.99);
  state.counters["p50_x_wait"] = p50 / 1000.0;
}

void BM_PostToIdleReactor(benchmark::State& state) { ToIdleReactor(state, false); }
void BM_SendToIdleReactor(benchmark::State& state) { ToIdleReactor(state, true); }
BENCHMARK(BM_PostToIdleReactor)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SendToIdleReactor)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

void BM_SendEventRoundTrip(benchmark::State& state) {
  CSelectReactor reactor;
  CCounter counter(&reactor);
  reactor.Create();
  unsigned int sequence = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(counter.SendEvent(2, ++sequence, nullptr));
  }
  reactor.Stop(0);
  reactor.Join();
}
BENCHMARK(BM_SendEventRoundTrip)->UseRealTime();

// A handler watching one end of a socket pair for input.
class CWatcher : public CEventHandler {
 public:
  CWatcher(CReactor* reactor, bool ready) : CEventHandler(reactor) {
    socketpair(AF_UNIX, SOCK_STREAM, 0, m_fds);
    if (ready) {
      (void)!write(m_fds[1], "x", 1);
    }
  }
  ~CWatcher() override {
    close(m_fds[0]);
    close(m_fds[1]);
  }
  void GetIds(int* readId, int*) override { *readId = m_fds[0]; }

 private:
  int m_fds[2];
};

// One loop pass with N handlers. Idle: nothing is ready, so the pass
// includes the 1 ms wait (see the CPU time). Ready: every descriptor is
// readable, so the pass is pure preparing and dispatching.
void Pass(benchmark::State& state, bool ready) {
  CBenchReactor reactor;
  std::vector<std::unique_ptr<CWatcher>> watchers;
  for (int64_t i = 0; i < state.range(0); ++i) {
    watchers.emplace_back(new CWatcher(&reactor, ready));
    reactor.RegisterIO(watchers.back().get());
  }
  for (auto _ : state) {
    reactor.RunPass();
  }
}

void BM_IdlePass(benchmark::State& state) { Pass(state, false); }
void BM_ReadyPass(benchmark::State& state) { Pass(state, true); }
BENCHMARK(BM_IdlePass)->Arg(0)->Arg(16);
BENCHMARK(BM_ReadyPass)->Arg(1)->Arg(16)->Arg(256);

}  // namespace
