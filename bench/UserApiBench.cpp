// The user API's two paths. Out: a request operation's call until the
// front's socket has all its bytes (p50 and p99), next to a plain send() of
// the same frame; also ReqOrderInsert through the public interface against
// a send() of the same length in the same run. In: packages per second from
// the channel to the dispatcher on a subscribed series whose counter file is
// written for every package, next to the same series without a subscriber
// (no file), each read from a loopback connection. Both count heap
// allocations per request and per package.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../tests/userapi/TestUserApi.h"
#include "AllocationCounter.h"
#include "PeerReceive.h"
#include "SpinningSender.h"
#include "channelprotocol/Session.h"
#include "tcpnetwork/TcpChannel.h"
#include "userapi/VorelQdxcUserSubscriber.h"
#include "vorelqdxc/VorelQdxcUserApi.h"

namespace {

const int kPackagesPerBatch = 1000;

std::string BigEndian(unsigned int value, int size) {
  std::string out(static_cast<size_t>(size), '\0');
  for (int i = size - 1; i >= 0; --i, value >>= 8) {
    out[static_cast<size_t>(i)] = static_cast<char>(value);
  }
  return out;
}

std::string Frame(const std::string& message) {
  const std::string body = std::string{1, 0} + message;
  return std::string{2, 0} + BigEndian(static_cast<unsigned int>(body.size()), 2) + body;
}

// A notice of the private topic: 20-byte header and one 8-byte field.
std::string Notice(unsigned int number) {
  const std::string body = BigEndian(0x0010, 2) + BigEndian(4, 2) + BigEndian(number, 4);
  return std::string{17, 'L'} + BigEndian(2, 2) + BigEndian(0xF001, 4) + BigEndian(number, 4) +
         BigEndian(1, 2) + BigEndian(static_cast<unsigned int>(body.size()), 2) +
         BigEndian(0, 4) + body;
}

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

// Reads link frames until one of type 2 arrives (control frames skipped);
// its total length, or -1.
int ReceiveDataFrame(int fd) {
  char buffer[8192];
  for (;;) {
    if (!ReceiveWithoutSleeping(fd, buffer, 4)) return -1;
    const size_t rest = static_cast<unsigned char>(buffer[1]) +
                        (static_cast<size_t>(static_cast<unsigned char>(buffer[2])) << 8 |
                         static_cast<unsigned char>(buffer[3]));
    if (!ReceiveWithoutSleeping(fd, buffer + 4, rest)) return -1;
    if (buffer[0] == 2) return static_cast<int>(4 + rest);
  }
}

int Listen(int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  listen(fd, 1);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  *port = ntohs(address.sin_port);
  return fd;
}

// A client connection to the loopback listener on port: its descriptor, or
// -1. noDelay: segments leave at once (TCP_NODELAY), as the library's do.
int ConnectLoopback(int port, bool noDelay = false) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  if (noDelay) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return fd;
}

void BM_RequestToFrontHasBytes(benchmark::State& state) {
  char flowPath[] = "/tmp/qdxc-bench-XXXXXX";
  if (mkdtemp(flowPath) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  int port = 0;
  const int listener = Listen(&port);
  const std::string location = "tcp://127.0.0.1:" + std::to_string(port);
  CTestUserApi* api = CTestUserApi::Create((std::string(flowPath) + "/").c_str());
  api->SetRecording(false);
  api->RegisterFront(const_cast<char*>(location.c_str()));
  api->Init();
  const int front = accept(listener, nullptr, nullptr);
  // The handshake request comes first, once the session is installed.
  if (front < 0 || ReceiveDataFrame(front) < 0) {
    state.SkipWithError("no session");
  }
  kvq_vemi::CVorelQdxcUserLogoutField logout{};
  std::vector<double> samples;
  long allocations = 0;
  int requestId = 0;
  for (auto _ : state) {
    const long before = HeapAllocations();
    const auto start = std::chrono::steady_clock::now();
    if (api->ReqUserLogout(&logout, ++requestId) != 0 || ReceiveDataFrame(front) < 0) {
      state.SkipWithError("request lost");
      break;
    }
    samples.push_back(MicrosecondsSince(start));
    allocations += HeapAllocations() - before;
  }
  state.counters["allocs_per_request"] =
      state.iterations() > 0 ? static_cast<double>(allocations) / state.iterations() : 0;
  api->Release();
  std::filesystem::remove_all(flowPath);
  close(front);
  close(listener);
  ReportPercentiles(state, samples);
}
BENCHMARK(BM_RequestToFrontHasBytes)->UseRealTime();

void BM_PlainSendOfTheSameFrame(benchmark::State& state) {
  int port = 0;
  const int listener = Listen(&port);
  const int client = ConnectLoopback(port, true);
  const int front = accept(listener, nullptr, nullptr);
  // The logout request's frame: link and compression headers, message header,
  // one 27-byte field.
  const std::string frame = Frame(std::string(20, 'h') + std::string(31, 'f'));
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (send(client, frame.data(), frame.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(frame.size()) ||
        ReceiveDataFrame(front) < 0) {
      state.SkipWithError("send failed");
      break;
    }
    samples.push_back(MicrosecondsSince(start));
  }
  close(client);
  close(front);
  close(listener);
  ReportPercentiles(state, samples);
}
BENCHMARK(BM_PlainSendOfTheSameFrame)->UseRealTime();

// The public interface end to end: ReqOrderInsert on an object made by
// CreateQdxcUserApi until the front's socket has the whole frame, and in
// the same run, alternating with it, a plain send() of a frame of the same
// length on another loopback connection and the same send() handed over to
// a bare spinning thread on a third (the floor of any hand-over; on
// machines with three CPUs or more). p50 and p99 of each and their ratios.
void BM_ReqOrderInsertVersusPlainSend(benchmark::State& state) {
  char flowPath[] = "/tmp/qdxc-bench-XXXXXX";
  if (mkdtemp(flowPath) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  int port = 0;
  const int listener = Listen(&port);
  std::string location = "tcp://127.0.0.1:" + std::to_string(port);
  CVorelQdxcUserApi* api =
      CVorelQdxcUserApi::CreateQdxcUserApi((std::string(flowPath) + "/").c_str());
  api->RegisterFront(&location[0]);
  api->Init();
  const int front = accept(listener, nullptr, nullptr);
  // The baseline's connection.
  const int client = ConnectLoopback(port, true);
  const int peer = accept(listener, nullptr, nullptr);
  // The handshake request comes first, once the session is installed.
  if (front < 0 || peer < 0 || ReceiveDataFrame(front) < 0) {
    state.SkipWithError("no session");
  }
  // The floor's connection.
  const int floorClient = ConnectLoopback(port, true);
  const int floorPeer = accept(listener, nullptr, nullptr);
  kvq_vemi::CVorelQdxcInputOrderField order{};
  std::memcpy(order.InstrumentID, "demo2612", 8);
  order.VolumeTotalOriginal = 1;
  int requestId = 0;
  // A first request gives the frame's length; every request has the same.
  const int length =
      floorPeer >= 0 && api->ReqOrderInsert(&order, ++requestId) == 0 ? ReceiveDataFrame(front)
                                                                      : -1;
  if (length < 4) {
    state.SkipWithError("no first request");
  }
  std::string frame(static_cast<size_t>(std::max(length, 4)), 'o');
  frame[0] = 2;
  frame[1] = 0;
  frame[2] = static_cast<char>((length - 4) >> 8);
  frame[3] = static_cast<char>(length - 4);
  std::unique_ptr<CSpinningSender> floorSender = CSpinningSender::OnSpareCpu(floorClient, frame);
  std::vector<double> requests;
  std::vector<double> sends;
  std::vector<double> floors;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (api->ReqOrderInsert(&order, ++requestId) != 0 || ReceiveDataFrame(front) != length) {
      state.SkipWithError("request lost");
      break;
    }
    requests.push_back(MicrosecondsSince(start));
    start = std::chrono::steady_clock::now();
    if (send(client, frame.data(), frame.size(), MSG_NOSIGNAL) != length ||
        ReceiveDataFrame(peer) < 0) {
      state.SkipWithError("send failed");
      break;
    }
    sends.push_back(MicrosecondsSince(start));
    if (floorSender) {
      start = std::chrono::steady_clock::now();
      floorSender->Send();
      if (ReceiveDataFrame(floorPeer) < 0) {
        state.SkipWithError("send failed");
        break;
      }
      floors.push_back(MicrosecondsSince(start));
    }
  }
  floorSender.reset();
  api->Release();
  std::filesystem::remove_all(flowPath);
  for (int fd : {front, client, peer, floorClient, floorPeer, listener}) close(fd);
  if (requests.empty() || sends.empty()) return;
  std::sort(requests.begin(), requests.end());
  std::sort(sends.begin(), sends.end());
  const size_t p50 = requests.size() / 2;
  const size_t p99 = requests.size() * 99 / 100;
  state.counters["p50_us"] = requests[p50];
  state.counters["p99_us"] = requests[p99];
  state.counters["send_p50_us"] = sends[p50];
  state.counters["send_p99_us"] = sends[p99];
  state.counters["p50_x_send"] = requests[p50] / sends[p50];
  state.counters["p99_x_send"] = requests[p99] / sends[p99];
  if (floors.size() == requests.size()) {
    std::sort(floors.begin(), floors.end());
    state.counters["floor_p50_us"] = floors[p50];
    state.counters["floor_p99_us"] = floors[p99];
    state.counters["p50_x_floor"] = requests[p50] / floors[p50];
    state.counters["p99_x_floor"] = requests[p99] / floors[p99];
  }
}
BENCHMARK(BM_ReqOrderInsertVersusPlainSend)->UseRealTime()->Iterations(20000);

// range(0): 1 with the private topic subscribed (counter file written),
// 0 without a subscriber for the series. The batch is written into a
// loopback connection; the session reads it from its TCP channel.
void BM_ChannelToDispatcher(benchmark::State& state) {
  const bool subscribed = state.range(0) == 1;
  char flowPath[] = "/tmp/qdxc-bench-XXXXXX";
  int port = 0;
  const int listener = Listen(&port);
  const int client = ConnectLoopback(port);
  if (mkdtemp(flowPath) == nullptr || client < 0) {
    state.SkipWithError("no loopback connection");
    return;
  }
  const int front = accept(listener, nullptr, nullptr);
  std::string batch;
  for (unsigned int i = 1; i <= kPackagesPerBatch; ++i) batch += Frame(Notice(i));
  CTestUserApi* api = CTestUserApi::Create((std::string(flowPath) + "/").c_str());
  api->SetRecording(false);
  long dispatched = 0;
  api->OnDispatch([&dispatched](CQDXCPackage*, unsigned short) { ++dispatched; });
  if (subscribed) api->SubscribePrivateTopic(kvq_vemi::VOREL_TERT_RESTART);
  CSession* session = api->CreateSession(new CTcpChannel(client), false);
  CVorelQdxcUserSubscriber* subscriber = api->GetSubscriber(2);
  long allocations = 0;
  for (auto _ : state) {
    if (subscriber != nullptr) subscriber->MoveTo(0);  // the batch numbers from 1 again
    const long target = dispatched + kPackagesPerBatch;
    const long before = HeapAllocations();
    if (send(front, batch.data(), batch.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(batch.size())) {
      state.SkipWithError("send failed");
      break;
    }
    while (dispatched < target && !session->IsDisconnected()) session->HandleInput();
    allocations += HeapAllocations() - before;
  }
  if (session->IsDisconnected()) state.SkipWithError("packages were refused");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPackagesPerBatch);
  state.counters["allocs_per_package"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations() * kPackagesPerBatch);
  delete session;
  api->Release();
  std::filesystem::remove_all(flowPath);
  close(front);
  close(listener);
}
BENCHMARK(BM_ChannelToDispatcher)->Arg(1)->Arg(0);

}  // namespace
