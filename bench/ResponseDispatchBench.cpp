// The dispatcher's path from an arriving package to the application's
// callbacks: a one-record order notice, and a query answer of 1000 records.
// Each is reported as nanoseconds per package and as a multiple of a memcpy
// of the same body bytes measured alternately in the same run (x_memcpy),
// with heap allocations per package (allocs_per_op, expected 0). Run, for
// example:
//   nice build-rel/bench/bench_ResponseDispatchBench --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "../tests/userapi/ImplUnderTest.h"
#include "Ratio.h"
#include "dictionary/QdxData.h"
#include "messageprotocol/QDXCPackage.h"

namespace {

constexpr unsigned int kTidRtnOrder = 0xf001;
constexpr unsigned int kTidRspQryOrder = 0x8001;

class CCountingSpi : public CVorelQdxcUserSpi {
 public:
  void OnRtnOrder(kvq_vemi::CVorelQdxcOrderField* order) override {
    volume += order->VolumeTotalOriginal;
  }
  void OnRspQryOrder(kvq_vemi::CVorelQdxcOrderField* order, kvq_vemi::CVorelQdxcRspInfoField*,
                     int, bool) override {
    if (order != nullptr) volume += order->VolumeTotalOriginal;
  }
  long volume = 0;
};

// One field of a record under its class's id.
template <class TField>
std::string FieldOf(const TField& record) {
  const CFieldDescribe& describe = TField::m_Describe;
  std::string field(4 + static_cast<size_t>(describe.GetStreamSize()), '\0');
  field[0] = static_cast<char>(describe.GetFieldID() >> 8);
  field[1] = static_cast<char>(describe.GetFieldID());
  field[2] = static_cast<char>(describe.GetStreamSize() >> 8);
  field[3] = static_cast<char>(describe.GetStreamSize());
  describe.StructToStream(&record, &field[4]);
  return field;
}

// A body of n Order fields (and the response information for an answer).
std::string OrderBody(int n, bool withRspInfo) {
  CQDXOrderField order;
  memset(&order, 0, sizeof order);
  memcpy(order.InstrumentID, "au2406", 7);
  order.VolumeTotalOriginal = 1;
  std::string body;
  for (int i = 0; i < n; ++i) body += FieldOf(order);
  if (withRspInfo) {
    CQDXRspInfoField info;
    memset(&info, 0, sizeof info);
    body += FieldOf(info);
  }
  return body;
}

// The API object, not started, with its counter files in a directory of
// its own.
struct TFixture {
  TFixture() {
    char path[] = "/tmp/qdxc-bench-dispatch-XXXXXX";
    if (mkdtemp(path) == nullptr) abort();
    directory = path;
    api = CImplUnderTest::Create((directory + "/").c_str());
    api->RegisterSpi(&spi);
  }
  ~TFixture() {
    api->Release();
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
  std::string directory;
  CCountingSpi spi;
  CImplUnderTest* api;
};

void Arrive(CQDXCPackage* package, unsigned int tid, const std::string& body) {
  package->ConstructAllocate(static_cast<int>(body.size()), CQDXCPackage::kHeaderLength);
  package->AllocateMax();
  memcpy(package->Address(), body.data(), body.size());
  package->SetTransactionId(tid);
  package->SetChain(CQDXCPackage::kChainLast);
}

double ThreadNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

void Dispatch(benchmark::State& state, unsigned int tid, const std::string& body, int batch) {
  TFixture fixture;
  CQDXCPackage package;
  Arrive(&package, tid, body);
  std::string copy(body.size(), '\0');
  CRatio ratio;
  double pathNanoseconds = 0;
  long packages = 0;
  for (auto _ : state) {
    ratio.Alternate(
        [&] {
          for (int i = 0; i < batch; ++i) {
            benchmark::DoNotOptimize(&copy[0]);
            memcpy(&copy[0], body.data(), body.size());
            benchmark::ClobberMemory();
          }
        },
        [&] {
          const double start = ThreadNanoseconds();
          for (int i = 0; i < batch; ++i) {
            fixture.api->HandleResponse(&package, 2);
            benchmark::DoNotOptimize(fixture.spi.volume);
          }
          pathNanoseconds += ThreadNanoseconds() - start;
          packages += batch;
        },
        batch);
  }
  ratio.Report(state, "x_memcpy");
  state.counters["ns_per_package"] = packages > 0 ? pathNanoseconds / static_cast<double>(packages) : 0;
  state.counters["body_bytes"] = static_cast<double>(body.size());
}

void BM_RtnOrderToCallback(benchmark::State& state) {
  Dispatch(state, kTidRtnOrder, OrderBody(1, false), 2000);
}
void BM_QueryAnswer1000ToCallbacks(benchmark::State& state) {
  Dispatch(state, kTidRspQryOrder, OrderBody(1000, true), 4);
}

BENCHMARK(BM_RtnOrderToCallback);
BENCHMARK(BM_QueryAnswer1000ToCallbacks);

}  // namespace
