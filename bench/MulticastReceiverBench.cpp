// The multicast receiver's input path: depth datagrams per second
// (datagrams_per_second, the path's own batches) from the group socket to
// OnRtnDepthMarketData (read, source check, text record,
// completion from the snapshot store, filter, callback), as a multiple of
// sending the same datagram to a plain UDP socket and reading it back
// (x_socket, measured alternately in the same run), with heap allocations
// per datagram (expected 0 once the instrument's snapshot exists). Runs in
// a network namespace of its own (root), the receiver joined on loopback;
// the receiver's input is driven on the benchmark's thread.
//   nice build-rel/bench/bench_MulticastReceiverBench
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "../tests/network/StubChannel.h"
#include "../tests/support/NetworkNamespace.h"
#include "../tests/userapi/TestUserApi.h"
#include "AllocationCounter.h"
#include "Ratio.h"
#include "event/SelectReactor.h"
#include "userapi/MulticastMDUserApiImplBase.h"

namespace {

const char kGroup[] = "239.7.7.8";
const int kPort = 31008;
const int kDatagramsPerBatch = 64;

// A depth record as the group carries it.
const std::string kDepth =
    "\x60" "1^cu2405^68120.000^68000.000^67990.000^120000.000^68010.000^68200.000^67900.000^"
    "5321^3624130000.000^118000.000^\xFF^\xFF^10:15:02^500^68110.000^12^68120.000^7^SHFE^"
    "71400.000^64600.000^0.000^0.000^20240105^~";

int LoopbackSocket(int port) {
  const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
  in_addr out{};
  out.s_addr = htonl(INADDR_LOOPBACK);
  setsockopt(descriptor, IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof out);
  return descriptor;
}

sockaddr_in Address(const char* text, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, text, &address.sin_addr);
  return address;
}

// The trading session's local address for the group notice: loopback.
class CLoopbackChannel : public StubChannel {
 public:
  explicit CLoopbackChannel(int descriptor) : StubChannel(descriptor) {}
  ~CLoopbackChannel() override { close(GetDescriptor()); }
};

class CCountingSpi : public CVorelQdxcUserSpi {
 public:
  void OnRtnDepthMarketData(kvq_vemi::CVorelQdxcDepthMarketDataField* record) override {
    benchmark::DoNotOptimize(record->LastPrice);
    ++count;
  }
  long count = 0;
};

void BM_GroupSocketToDepthCallback(benchmark::State& state) {
  if (!EnterPrivateNetworkNamespace()) {
    state.SkipWithError("needs a network namespace of its own (root)");
    return;
  }
  char pattern[] = "/tmp/bench-multicast-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  CTestUserApi* api = CTestUserApi::Create((std::string(pattern) + "/").c_str());
  CCountingSpi spi;
  api->RegisterSpi(&spi);
  CSelectReactor* reactor = new CSelectReactor();
  auto* receiver = new CMulticastMDUserApiImplBase(reactor, api);
  char* codes[] = {const_cast<char*>("cu2405")};
  receiver->SubscribeMarketData(codes, 1);
  CQDXMulticastGroupInfoField group{};
  strcpy(group.GroupIP, kGroup);
  group.GroupPort = kPort;
  strcpy(group.SourceIP, "127.0.0.1");
  {
    CLoopbackChannel channel(LoopbackSocket(0));
    receiver->NotifyGroupStatus(&group, &channel);
  }
  // Without the receiver's thread: the notice, then the join.
  for (int i = 0; i < 3; i++) reactor->DispatchEvents();

  const int source = LoopbackSocket(kPort);
  const sockaddr_in groupAddress = Address(kGroup, kPort);
  const int plain = LoopbackSocket(0);
  sockaddr_in plainAddress{};
  socklen_t size = sizeof plainAddress;
  getsockname(plain, reinterpret_cast<sockaddr*>(&plainAddress), &size);
  auto send = [&](const sockaddr_in& to) {
    sendto(source, kDepth.data(), kDepth.size(), 0, reinterpret_cast<const sockaddr*>(&to),
           sizeof to);
  };
  // The first datagram makes the receiver ready, the second creates the
  // instrument's snapshot.
  for (int i = 0; i < 2; i++) {
    send(groupAddress);
    receiver->HandleInput();
  }

  char buffer[2049];
  CRatio ratio;
  const long before = spi.count;
  long sent = 0;
  double pathSeconds = 0;
  for (auto _ : state) {
    ratio.Alternate(
        [&] {
          for (int i = 0; i < kDatagramsPerBatch; i++) {
            send(plainAddress);
            benchmark::DoNotOptimize(recv(plain, buffer, 2048, MSG_DONTWAIT));
          }
        },
        [&] {
          const auto start = std::chrono::steady_clock::now();
          for (int i = 0; i < kDatagramsPerBatch; i++) {
            send(groupAddress);
            receiver->HandleInput();
          }
          pathSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        },
        kDatagramsPerBatch);
    sent += kDatagramsPerBatch;
  }
  // The receiver's path alone, the baseline's batches left out.
  state.counters["datagrams_per_second"] =
      pathSeconds > 0 ? static_cast<double>(sent) / pathSeconds : 0;
  // Datagrams that did not reach the callback (none expected).
  state.counters["missed"] = static_cast<double>(sent - (spi.count - before));
  ratio.Report(state, "x_socket");

  close(source);
  close(plain);
  receiver->Release();
  api->Release();
}
BENCHMARK(BM_GroupSocketToDepthCallback)->UseRealTime();

}  // namespace
