// The message session's two paths. Out: the time from appending a request to
// a published flow until the peer of a loopback TCP connection has all its
// bytes (p50 and p99), next to a plain send() of the same frame on the same
// kind of connection. In: message packages per second from a channel through
// every layer to the package callback, next to a memcpy of the same bytes.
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
#include <string>
#include <vector>

#include "datastruct/CachedFlow.h"
#include "event/SelectReactor.h"
#include "messageprotocol/QDXCPackage.h"
#include "messageprotocol/QDXCSession.h"
#include "messageprotocol/QDXCSessionCallback.h"
#include "network/Channel.h"
#include "tcpnetwork/TcpChannel.h"

namespace {

const int kRecordBody = 120;  // a typical order insert is of this order
const int kFramesPerBatch = 1000;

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
  // Blocks until length bytes have arrived at the peer.
  bool PeerReceive(char* buffer, size_t length) const {
    size_t got = 0;
    while (got < length) {
      ssize_t n = recv(peer, buffer + got, length - got, 0);
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    return true;
  }
  int client = -1;
  int peer = -1;
};

void ReportPercentiles(benchmark::State& state, std::vector<double>& samples) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  state.counters["p50_us"] = samples[samples.size() / 2];
  state.counters["p99_us"] = samples[samples.size() * 99 / 100];
}

double MicrosecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

void BM_AppendToPeerHasBytes(benchmark::State& state) {
  signal(SIGUSR1, WakeOnly);
  LoopbackPair pair;
  if (!pair.Ok()) {
    state.SkipWithError("no loopback connection");
    return;
  }
  CSelectReactor reactor;
  CQDXCSession* session = new CQDXCSession(&reactor, new CTcpChannel(pair.client));
  CCachedFlow flow(false, 10000, 10000);
  flow.SetNotifyThread(&reactor);
  session->Publish(&flow, 1, 0);
  reactor.RegisterIO(session);
  reactor.Create();
  while (reactor.GetRunningThreadId() == 0) {
  }
  const std::string record = MessageRecord(0, 0);
  std::vector<char> frame(Frame(record).size());
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    flow.Append(record.data(), static_cast<int>(record.size()));
    if (!pair.PeerReceive(frame.data(), frame.size())) {
      state.SkipWithError("peer lost the connection");
      break;
    }
    samples.push_back(MicrosecondsSince(start));
  }
  reactor.Stop(0);
  reactor.Join();
  delete session;
  close(pair.peer);
  ReportPercentiles(state, samples);
}
BENCHMARK(BM_AppendToPeerHasBytes)->UseRealTime();

void BM_PlainSendToPeerHasBytes(benchmark::State& state) {
  LoopbackPair pair;
  if (!pair.Ok()) {
    state.SkipWithError("no loopback connection");
    return;
  }
  const std::string frame = Frame(MessageRecord(1, 1));
  std::vector<char> received(frame.size());
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (send(pair.client, frame.data(), frame.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(frame.size()) ||
        !pair.PeerReceive(received.data(), received.size())) {
      state.SkipWithError("send failed");
      break;
    }
    samples.push_back(MicrosecondsSince(start));
  }
  close(pair.client);
  close(pair.peer);
  ReportPercentiles(state, samples);
}
BENCHMARK(BM_PlainSendToPeerHasBytes)->UseRealTime();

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

std::string Batch() {
  std::string batch;
  for (int i = 1; i <= kFramesPerBatch; ++i)
    batch += Frame(MessageRecord(0, static_cast<unsigned int>(i)));
  return batch;
}

void BM_ReceivePathToCallback(benchmark::State& state) {
  const std::string batch = Batch();
  CSelectReactor reactor;
  CBatchChannel* channel = new CBatchChannel(batch);
  CQDXCSession* session = new CQDXCSession(&reactor, channel);
  CCounting callback;
  session->RegisterPackageHandler(&callback);
  for (auto _ : state) {
    channel->Refill();
    while (!channel->Drained()) session->HandleInput();
    session->HandleInput();  // the last read's packages
  }
  if (callback.count != static_cast<long>(state.iterations()) * kFramesPerBatch) {
    state.SkipWithError("packages were lost on the way");
  }
  state.SetItemsProcessed(callback.count);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(batch.size()));
  delete session;
}
BENCHMARK(BM_ReceivePathToCallback);

void BM_MemcpySameBytes(benchmark::State& state) {
  const std::string batch = Batch();
  std::vector<char> target(batch.size());
  for (auto _ : state) {
    memcpy(target.data(), batch.data(), batch.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFramesPerBatch);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(batch.size()));
}
BENCHMARK(BM_MemcpySameBytes);

}  // namespace
