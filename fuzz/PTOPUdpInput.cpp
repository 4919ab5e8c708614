// Datagrams from the peer and from another sender on loopback, read by a
// peer-to-peer UDP client channel under the UDP channel protocol and the
// heartbeat layer. Exactly the peer's datagrams come out, in order and cut
// to the receive buffer: those of 2 bytes at the heartbeat layer's package
// handler, the others at the layer above it; the other sender's are
// dropped, and so are empty ones.
#include <arpa/inet.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "channelprotocol/Protocol.h"
#include "datastruct/Package.h"
#include "event/SelectReactor.h"
#include "ptopudpchannelprotocol/PTOPUdpChannelProtocol.h"
#include "ptopudpchannelprotocol/PTOPUdpHeartBeatProtocol.h"
#include "ptopudpnetwork/PTOPUdpChannel.h"

namespace {

const int kReceiveBufferSize = 1024;
const int kMaxDatagrams = 16;
const int kMaxDatagramSize = 2000;

void Check(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

// A non-blocking UDP socket, as the transport's, bound to a port of
// 127.0.0.1 that the system chose.
struct CLoopbackSocket {
  CLoopbackSocket() {
    descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    Check(descriptor >= 0 &&
          bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &size) == 0);
  }
  int descriptor;
  sockaddr_in address{};
};

class CRecorder : public CProtocolCallback {
 public:
  int HandlePackage(CPackage* package, CProtocol* /*protocol*/) override {
    received.emplace_back(package->Address(), static_cast<size_t>(package->Length()));
    return 0;
  }
  std::vector<std::string> received;
};

// The layer above the heartbeat layer, attached with id 1.
class CTopLayer : public CProtocol {
 public:
  explicit CTopLayer(CReactor* reactor) : CProtocol(reactor, 0, nullptr, nullptr) {}
  int HandlePackage(CPackage* package, CProtocol* lower) override {
    return recorder.HandlePackage(package, lower);
  }
  CRecorder recorder;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CLoopbackSocket reader;
  static CLoopbackSocket peer;
  static CLoopbackSocket other;
  char drain[1];
  while (recv(reader.descriptor, drain, sizeof drain, MSG_DONTWAIT) >= 0) {
  }

  FuzzedDataProvider input(data, size);
  std::vector<std::string> beats;
  std::vector<std::string> packages;
  int sent = 0;
  for (; sent < kMaxDatagrams && input.remaining_bytes() > 0; ++sent) {
    const bool fromPeer = input.ConsumeBool();
    const std::string datagram =
        input.ConsumeBytesAsString(input.ConsumeIntegralInRange(0, kMaxDatagramSize));
    const int from = fromPeer ? peer.descriptor : other.descriptor;
    Check(sendto(from, datagram.data(), datagram.size(), 0,
                 reinterpret_cast<const sockaddr*>(&reader.address),
                 sizeof reader.address) == static_cast<ssize_t>(datagram.size()));
    const std::string kept = datagram.substr(0, kReceiveBufferSize);
    if (fromPeer && kept.size() == 2) {
      beats.push_back(kept);
    } else if (fromPeer && !kept.empty()) {
      packages.push_back(kept);
    }
  }

  CSelectReactor reactor;
  CPTOPUdpChannel channel(reader.descriptor, peer.address, nullptr);
  CPTOPUdpChannelProtocol channelProtocol(&reactor, &channel, kReceiveBufferSize);
  CPTOPUdpHeartBeatProtocol heartBeat(&reactor);
  heartBeat.AttachLower(&channelProtocol, 0);
  CRecorder beatRecorder;
  heartBeat.SetPackageHandler(&beatRecorder);
  CTopLayer top(&reactor);
  top.AttachLower(&heartBeat, 1);

  // One datagram per call; one more call finds nothing.
  for (int call = 0; call <= sent; ++call) {
    channelProtocol.HandleInput();
  }
  Check(beatRecorder.received == beats);
  Check(top.recorder.received == packages);
  return 0;
}
