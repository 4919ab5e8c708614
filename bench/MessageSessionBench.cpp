// The message session's two paths, each against a baseline measured
// alternately in the same run. Out: the time from appending a request to a
// published flow until the peer of a loopback TCP connection has all its
// bytes (p50 and p99), against a plain send() of the same frame on another
// loopback connection, and against the floor of any hand-over: the same
// send() made by a bare spinning thread when a counter moves (on machines
// with three CPUs or more; the floor keeps one busy). In: message packages
// from a channel through every layer to the package callback or a
// subscriber, against a memcpy of the same bytes. Run, for example:
//   nice build-rel/bench/bench_MessageSessionBench --benchmark_repetitions=5
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "PeerReceive.h"
#include "Ratio.h"
#include "SpinningSender.h"
#include "datastruct/CachedFlow.h"
#include "event/SelectReactor.h"
#include "linkprotocol/XMPProtocol.h"
#include "messageprotocol/QDXCPackage.h"
#include "messageprotocol/QDXCSession.h"
#include "messageprotocol/QDXCSessionCallback.h"
#include "messageprotocol/QDXCSubscriber.h"
#include "network/Channel.h"
#include "tcpnetwork/TcpChannel.h"

namespace {

const int kRecordBody = 120;  // a typical order insert is of this order
const int kFramesPerBatch = 1000;
const int kSamples = 20000;

void WakeOnly(int) {}

std::string BigEndian(unsigned int value, int size) {
  std::string out(static_cast<size_t>(size), '\0');
  for (int i = size - 1; i >= 0; --i, value >>= 8)
    out[static_cast<size_t>(i)] = static_cast<char>(value);
  return out;
}

// A whole message package: 20-byte header, one field of kRecordBody bytes.
std::string MessageRecord(unsigned short series, unsigned int number) {
  const std::string body =
      BigEndian(0x0102, 2) + BigEndian(kRecordBody, 2) + std::string(kRecordBody, 'r');
  return std::string{17, 'L'} + BigEndian(series, 2) + BigEndian(0x100A, 4) + BigEndian(number, 4) +
         BigEndian(1, 2) + BigEndian(static_cast<unsigned int>(body.size()), 2) + BigEndian(7, 4) +
         body;
}

// The link frame (type 2) with the compression header (method 0) around it.
std::string Frame(const std::string& record) {
  const std::string body = std::string{1, 0} + record;
  return std::string{2, 0} + BigEndian(static_cast<unsigned int>(body.size()), 2) + body;
}

// A connected loopback TCP pair; client is the library's end.
struct LoopbackPair {
  LoopbackPair() {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), size);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    client = socket(AF_INET, SOCK_STREAM, 0);
    connect(client, reinterpret_cast<sockaddr*>(&address), size);
    peer = accept(listener, nullptr, nullptr);
    close(listener);
    int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  bool Ok() const { return client >= 0 && peer >= 0; }
  // Waits, without sleeping, until length bytes have arrived at the peer.
  bool PeerReceive(char* buffer, size_t length) const {
    return ReceiveWithoutSleeping(peer, buffer, length);
  }
  int client = -1;
  int peer = -1;
};

double MicrosecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

// A request appended to a published flow until the peer has its bytes, next
// to a plain send() of the same frame on a second loopback connection and to
// the same send() handed over to a bare spinning thread on a third: one
// sample of each in every iteration, so all see the same machine load.
// Reports p50 and p99 of each, their ratios, and the heap allocations per
// request after a warm-up (chunks of the flow and of the send queue reused).
void BM_AppendVersusPlainSend(benchmark::State& state) {
  signal(SIGUSR1, WakeOnly);
  LoopbackPair pair;
  LoopbackPair plain;
  LoopbackPair handOver;
  if (!pair.Ok() || !plain.Ok() || !handOver.Ok()) {
    state.SkipWithError("no loopback connection");
    return;
  }
  CSelectReactor reactor;
  CQDXCSession* session = new CQDXCSession(&reactor, new CTcpChannel(pair.client));
  // The peer only reads: without this, a run slowed past the 30 s read
  // time-out (a loaded machine, many repetitions) would see the session
  // disconnect and delete itself under the benchmark's own delete.
  session->GetXMPProtocol()->EnableHeartbeat(false);
  CCachedFlow flow(false, 10000, 10000);
  flow.SetNotifyThread(&reactor);
  session->Publish(&flow, 1, 0);
  reactor.RegisterIO(session);
  reactor.Create();
  while (reactor.GetRunningThreadId() == 0) {
  }
  const std::string record = MessageRecord(0, 0);
  const std::string frame = Frame(MessageRecord(1, 1));
  std::vector<char> received(frame.size());
  auto request = [&] {
    const auto start = std::chrono::steady_clock::now();
    flow.Append(record.data(), static_cast<int>(record.size()));
    const bool ok = pair.PeerReceive(received.data(), received.size());
    return ok ? MicrosecondsSince(start) : -1.0;
  };
  auto plainSend = [&] {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = send(plain.client, frame.data(), frame.size(), MSG_NOSIGNAL) ==
                        static_cast<ssize_t>(frame.size()) &&
                    plain.PeerReceive(received.data(), received.size());
    return ok ? MicrosecondsSince(start) : -1.0;
  };
  std::unique_ptr<CSpinningSender> floorSender =
      CSpinningSender::OnSpareCpu(handOver.client, frame);
  auto floorSend = [&] {
    const auto start = std::chrono::steady_clock::now();
    floorSender->Send();
    const bool ok = handOver.PeerReceive(received.data(), received.size());
    return ok ? MicrosecondsSince(start) : -1.0;
  };
  // Past the first chunks of every queue and the first index page's fill.
  for (int i = 0; i < 30000; i++) request();
  std::vector<double> flowSamples;
  std::vector<double> plainSamples;
  std::vector<double> floorSamples;
  flowSamples.reserve(kSamples);
  plainSamples.reserve(kSamples);
  floorSamples.reserve(kSamples);
  const long allocationsBefore = HeapAllocations();
  for (auto _ : state) {
    const double p = plainSend();
    const double f = request();
    const double h = floorSender ? floorSend() : 0;
    if (p < 0 || f < 0 || h < 0) {
      state.SkipWithError("peer lost the connection");
      break;
    }
    plainSamples.push_back(p);
    flowSamples.push_back(f);
    if (floorSender) floorSamples.push_back(h);
  }
  const long allocations = HeapAllocations() - allocationsBefore;
  floorSender.reset();
  reactor.Stop(0);
  reactor.Join();
  delete session;
  close(pair.peer);
  close(plain.client);
  close(plain.peer);
  close(handOver.client);
  close(handOver.peer);
  if (flowSamples.empty()) return;
  const double flowP50 = Quantile(flowSamples, 0.5), flowP99 = Quantile(flowSamples, 0.99);
  const double plainP50 = Quantile(plainSamples, 0.5), plainP99 = Quantile(plainSamples, 0.99);
  state.counters["p50_us"] = flowP50;
  state.counters["p99_us"] = flowP99;
  state.counters["send_p50_us"] = plainP50;
  state.counters["send_p99_us"] = plainP99;
  state.counters["p50_x_send"] = flowP50 / plainP50;
  state.counters["p99_x_send"] = flowP99 / plainP99;
  if (!floorSamples.empty()) {
    const double floorP50 = Quantile(floorSamples, 0.5);
    const double floorP99 = Quantile(floorSamples, 0.99);
    state.counters["floor_p50_us"] = floorP50;
    state.counters["floor_p99_us"] = floorP99;
    state.counters["floor_p50_x_send"] = floorP50 / plainP50;
    state.counters["floor_p99_x_send"] = floorP99 / plainP99;
    state.counters["p50_x_floor"] = flowP50 / floorP50;
    state.counters["p99_x_floor"] = flowP99 / floorP99;
  }
  state.counters["allocs_per_request"] =
      static_cast<double>(allocations) / static_cast<double>(flowSamples.size());
}
BENCHMARK(BM_AppendVersusPlainSend)->UseRealTime()->Iterations(kSamples);

// Hands out one batch of bytes per refill, then reports nothing available.
class CBatchChannel : public CChannel {
 public:
  explicit CBatchChannel(const std::string& batch) : CChannel(CT_STREAM, 900), m_batch(batch) {}
  void Refill() { m_at = 0; }
  bool Drained() const { return m_at == m_batch.size(); }

 protected:
  int ReadImp(int size, char* buffer) override {
    if (size <= 0) return -1;
    const size_t count = std::min(static_cast<size_t>(size), m_batch.size() - m_at);
    memcpy(buffer, m_batch.data() + m_at, count);
    m_at += count;
    return static_cast<int>(count);
  }
  int WriteImp(int length, char*) override { return length; }
  bool AvailableImp() override { return true; }
  bool DisconnectImp() override { return false; }
  bool CheckConnectionImp() override { return true; }

 private:
  const std::string& m_batch;
  size_t m_at = 0;
};

class CCounting : public CQDXCSessionCallback {
 public:
  int HandlePackage(CQDXCPackage* package, CQDXCSession*) override {
    ++count;
    bytes += static_cast<size_t>(package->Length());
    return 0;
  }
  long count = 0;
  size_t bytes = 0;
};

// Takes series 1 in sequence; the count restarts with every batch.
class CCountingSubscriber : public CQDXCSubscriber {
 public:
  void SetCommPhaseNo(unsigned short) override {}
  unsigned short GetSequenceSeries() override { return 1; }
  int GetReceivedCount() override { return static_cast<int>(count % kFramesPerBatch); }
  int HandleMessage(CQDXCPackage*) override {
    ++count;
    return 0;
  }
  long count = 0;
};

std::string Batch(unsigned short series) {
  std::string batch;
  for (int i = 1; i <= kFramesPerBatch; ++i)
    batch += Frame(MessageRecord(series, static_cast<unsigned int>(i)));
  return batch;
}

// Bytes read from a channel through every layer to the package callback
// (series 0) or to a subscriber (series 1), next to a memcpy of the same
// bytes copied package by package, batches alternating: counter x_memcpy.
void ReceivePath(benchmark::State& state, unsigned short series) {
  const std::string batch = Batch(series);
  const size_t frameSize = batch.size() / kFramesPerBatch;
  std::vector<char> target(batch.size());
  CSelectReactor reactor;
  CBatchChannel* channel = new CBatchChannel(batch);
  CQDXCSession* session = new CQDXCSession(&reactor, channel);
  CCounting callback;
  CCountingSubscriber subscriber;
  session->RegisterPackageHandler(&callback);
  session->RegisterSubscriber(&subscriber);
  CRatio ratio;
  for (auto _ : state) {
    ratio.Alternate(
        [&] {
          for (size_t at = 0; at < batch.size(); at += frameSize) {
            benchmark::DoNotOptimize(target.data());
            memcpy(target.data() + at, batch.data() + at, frameSize);
            benchmark::ClobberMemory();
          }
        },
        [&] {
          channel->Refill();
          while (!channel->Drained()) session->HandleInput();
          session->HandleInput();  // the last read's packages
        },
        kFramesPerBatch);
  }
  const long delivered = callback.count + subscriber.count;
  if (delivered != static_cast<long>(state.iterations()) * kFramesPerBatch) {
    state.SkipWithError("packages were lost on the way");
  }
  ratio.Report(state, "x_memcpy");
  state.SetItemsProcessed(delivered);
  delete session;
}

void BM_ReceivePathToCallback(benchmark::State& state) { ReceivePath(state, 0); }
void BM_ReceivePathToSubscriber(benchmark::State& state) { ReceivePath(state, 1); }
BENCHMARK(BM_ReceivePathToCallback);
BENCHMARK(BM_ReceivePathToSubscriber);

}  // namespace
