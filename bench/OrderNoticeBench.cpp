// Order notices from the front's socket to the application's OnRtnOrder.
// A batch of private-topic order notices (one Order field each, 744 bytes a
// frame) is written into a loopback connection; the session of an object
// made by CreateQdxcUserApi reads it from its TCP channel on this thread,
// through the link, compression and message layers, the private topic's
// subscriber (which counts each notice in its counter file) and the
// dispatcher, to the callback. Against a memcpy of the same frame bytes,
// one per notice, batch by batch alternately in the same run, both on the
// thread's CPU clock (x_memcpy); notices per second of that CPU time and
// heap allocations per notice (allocs_per_op) after a warm-up. Most of a
// notice's time is the counter file's rewrite, which the file's design asks
// for every notice: a batch of appends to a counter file of its own is
// timed after each pair (counter_file_ns_per_notice). Run:
//   nice -n 5 build-rel/bench/bench_OrderNoticeBench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Ratio.h"
#include "channelprotocol/Session.h"
#include "dictionary/QdxData.h"
#include "tcpnetwork/TcpChannel.h"
#include "userapi/VorelQdxcUserApiImplBase.h"
#include "userapi/VorelUserFlow.h"
#include "vorelqdxc/VorelQdxcUserApi.h"

namespace {

const unsigned int kTidRtnOrder = 0xF001;
const unsigned short kPrivateTopic = 2;
// Small enough for the loopback connection to hold a whole batch.
const int kNoticesPerBatch = 128;
const int kWarmUpBatches = 20;
// Where the sequence number sits in a frame: link header (4), compression
// header (2), version, chain, series (2), transaction id (4).
const size_t kNumberAt = 14;

class CCountingSpi : public CVorelQdxcUserSpi {
 public:
  void OnRtnOrder(kvq_vemi::CVorelQdxcOrderField* order) override {
    ++notices;
    volume += order->VolumeTotalOriginal;
  }
  long notices = 0;
  long volume = 0;
};

void PutBig(char* at, unsigned int value, int size) {
  for (int i = size - 1; i >= 0; --i, value >>= 8) at[i] = static_cast<char>(value);
}

std::string Big(unsigned int value, int size) {
  std::string out(static_cast<size_t>(size), '\0');
  PutBig(&out[0], value, size);
  return out;
}

// One order notice as the front frames it: link header, compression header
// (method 0), the 20-byte message header and the Order field.
std::string OrderNoticeFrame() {
  CQDXOrderField order;
  memset(&order, 0, sizeof order);
  memcpy(order.InstrumentID, "demo2612", 9);
  memcpy(order.OrderSysID, "100001", 7);
  order.LimitPrice = 3500.0;
  order.VolumeTotalOriginal = 2;
  const CFieldDescribe& describe = CQDXOrderField::m_Describe;
  std::string field = Big(describe.GetFieldID(), 2) + Big(describe.GetStreamSize(), 2);
  field.resize(field.size() + static_cast<size_t>(describe.GetStreamSize()));
  describe.StructToStream(&order, &field[4]);
  const std::string message = std::string{17, 'L'} + Big(kPrivateTopic, 2) +
                              Big(kTidRtnOrder, 4) + Big(0, 4) + Big(1, 2) +
                              Big(static_cast<unsigned int>(field.size()), 2) + Big(0, 4) + field;
  const std::string body = std::string{1, 0} + message;
  return std::string{2, 0} + Big(static_cast<unsigned int>(body.size()), 2) + body;
}

// A connected loopback pair with room for a batch: *front writes, *client
// is the library's end. False when it cannot be made.
bool LoopbackPair(int* front, int* client) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  *client = socket(AF_INET, SOCK_STREAM, 0);
  const int room = 1 << 20;
  setsockopt(*client, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  const bool connected =
      bind(listener, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(listener, 1) == 0 &&
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
      connect(*client, reinterpret_cast<sockaddr*>(&address), size) == 0;
  *front = connected ? accept(listener, nullptr, nullptr) : -1;
  close(listener);
  if (*front >= 0) setsockopt(*front, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  return *front >= 0;
}

double ThreadNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

void BM_FrontSocketToOnRtnOrder(benchmark::State& state) {
  char flowPath[] = "/tmp/qdxc-bench-notice-XXXXXX";
  int front = -1;
  int client = -1;
  if (mkdtemp(flowPath) == nullptr || !LoopbackPair(&front, &client)) {
    state.SkipWithError("no flow directory or loopback connection");
    return;
  }
  CCountingSpi spi;
  auto* api = static_cast<CVorelQdxcUserApiImplBase*>(
      CVorelQdxcUserApi::CreateQdxcUserApi((std::string(flowPath) + "/").c_str()));
  api->RegisterSpi(&spi);
  api->SubscribePrivateTopic(kvq_vemi::VOREL_TERT_RESUME);
  CSession* session = api->CreateSession(new CTcpChannel(client), false);

  const std::string frame = OrderNoticeFrame();
  std::string batch;
  for (int i = 0; i < kNoticesPerBatch; ++i) batch += frame;
  std::string copy(batch.size(), '\0');
  unsigned int number = 0;
  // Numbers the batch on from the last notice and writes it to the socket.
  auto sendBatch = [&] {
    for (size_t at = kNumberAt; at < batch.size(); at += frame.size()) {
      PutBig(&batch[at], ++number, 4);
    }
    return send(front, batch.data(), batch.size(), MSG_DONTWAIT | MSG_NOSIGNAL) ==
           static_cast<ssize_t>(batch.size());
  };
  auto receiveBatch = [&] {
    const long target = spi.notices + kNoticesPerBatch;
    while (spi.notices < target && !session->IsDisconnected()) session->HandleInput();
  };
  for (int i = 0; i < kWarmUpBatches && sendBatch(); ++i) receiveBatch();

  CVorelUserFlow counterFile("Alone", (std::string(flowPath) + "/").c_str(), false);
  CRatio ratio;
  double pathNanoseconds = 0;
  double counterFileNanoseconds = 0;
  long notices = 0;
  for (auto _ : state) {
    if (session->IsDisconnected() || !sendBatch()) {
      state.SkipWithError("the session was lost or the socket took only part of a batch");
      break;
    }
    ratio.Alternate(
        [&] {
          for (size_t at = 0; at < batch.size(); at += frame.size()) {
            benchmark::DoNotOptimize(&copy[0]);
            memcpy(&copy[at], &batch[at], frame.size());
            benchmark::ClobberMemory();
          }
        },
        [&] {
          const double start = ThreadNanoseconds();
          receiveBatch();
          pathNanoseconds += ThreadNanoseconds() - start;
          notices += kNoticesPerBatch;
        },
        kNoticesPerBatch);
    const double start = ThreadNanoseconds();
    for (size_t at = 0; at < batch.size(); at += frame.size()) {
      counterFile.Append(&batch[at], static_cast<int>(frame.size()));
    }
    counterFileNanoseconds += ThreadNanoseconds() - start;
  }
  benchmark::DoNotOptimize(spi.volume);
  ratio.Report(state, "x_memcpy");
  state.counters["notices_per_s"] =
      pathNanoseconds > 0 ? static_cast<double>(notices) * 1e9 / pathNanoseconds : 0;
  state.counters["ns_per_notice"] =
      notices > 0 ? pathNanoseconds / static_cast<double>(notices) : 0;
  state.counters["counter_file_ns_per_notice"] =
      notices > 0 ? counterFileNanoseconds / static_cast<double>(notices) : 0;
  state.counters["frame_bytes"] = static_cast<double>(frame.size());
  delete session;
  api->Release();
  close(front);
  std::error_code ignored;
  std::filesystem::remove_all(flowPath, ignored);
}
BENCHMARK(BM_FrontSocketToOnRtnOrder);

}  // namespace
