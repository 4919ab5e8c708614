// The UDP market-data receiver of the user API fed by a front on loopback:
// arbitrary datagrams from the front, logins with arbitrary SessionIDs,
// timer ticks and forced disconnects, in any order, on a real session and
// socket. The receiver must hand exactly the depth records (a grave accent
// not followed by a login code) to OnRtnDepthMarketData under the
// market-data lock and exactly the '#' records to OnRtnForQuoteRsp without
// it, each string member ended within its size, and the front must read
// each login as the grave accent, "0x00003000", the signed SessionID, '~'.
// The sessions torn down leave blank entries in the reactor's handler list;
// the target purges them after each input, as the reactor's loop does at
// the start of each pass, so that no state grows from one input to the next.
//
// Input: a sequence of operations, each a byte (its value modulo 4) and its
// operands: 0 a datagram (a 2-byte big-endian length, then its bytes); 1 a
// login (a 4-byte big-endian SessionID); 2 a timer tick; 3 a forced
// disconnect.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "event/SelectReactor.h"
#include "ptopudpchannelprotocol/PTOPUdpSession.h"
#include "ptopudpnetwork/PTOPUdpChannel.h"
#include "../tests/userapi/TestUserApi.h"
#include "support/MarketDataChecks.h"
#include "userapi/UdpMDUserApiImplBase.h"

namespace {

// The receiver's reactor, run by the target instead of its thread.
class CTargetReactor : public CSelectReactor {
 public:
  using CReactor::PurgeIOList;
  std::size_t IOListSize() const { return m_ioList.size(); }
};

class CCheckingSpi : public CVorelQdxcUserSpi {
 public:
  void OnRtnDepthMarketData(kvq_vemi::CVorelQdxcDepthMarketDataField* record) override {
    Check(api->IsMarketDataLocked());
    CheckStringsEnded(*record);
    ++depth;
  }
  void OnRtnForQuoteRsp(kvq_vemi::CVorelQdxcForQuoteRspField* record) override {
    Check(!api->IsMarketDataLocked());
    CheckStringsEnded(*record);
    ++forQuotes;
  }
  CVorelQdxcUserApiImplBase* api = nullptr;
  int depth = 0;
  int forQuotes = 0;
};

// Keeps the current session, to read its input.
class CReceiver : public CUdpMDUserApiImplBase {
 public:
  using CUdpMDUserApiImplBase::CUdpMDUserApiImplBase;
  void OnSessionConnected(CPTOPUdpSession* session) override {
    CUdpMDUserApiImplBase::OnSessionConnected(session);
    current = session;
  }
  void OnSessionDisconnected(CPTOPUdpSession* session, int reason) override {
    CUdpMDUserApiImplBase::OnSessionDisconnected(session, reason);
    if (session == current) current = nullptr;
  }
  CPTOPUdpSession* current = nullptr;
};

int LoopbackSocket(sockaddr_in* address) {
  const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  address->sin_family = AF_INET;
  address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address->sin_port = 0;
  socklen_t size = sizeof *address;
  Check(descriptor >= 0 &&
        bind(descriptor, reinterpret_cast<sockaddr*>(address), sizeof *address) == 0 &&
        getsockname(descriptor, reinterpret_cast<sockaddr*>(address), &size) == 0);
  return descriptor;
}

// What the front is expected to make of a datagram's first bytes, written
// from the record kinds rather than taken from the reader.
int KindOf(const std::string& datagram) {
  // Two bytes are a heartbeat of the layer below, never a record.
  if (datagram.empty() || datagram.size() == 2) return 0;
  if (datagram[0] == '#') return 2;
  if (datagram[0] != '`') return 0;
  if (datagram.compare(0, 11, "`0x00003000") == 0 || datagram.compare(0, 11, "`0x00003001") == 0)
    return 0;
  return 1;
}

struct TWorld {
  TWorld() {
    char pattern[] = "/tmp/fuzz-udp-receiver-XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    api = CTestUserApi::Create((std::string(pattern) + "/").c_str());
    api->SetRecording(false);  // a long run
    spi.api = api;
    api->RegisterSpi(&spi);
    reactor = new CTargetReactor();
    receiver = new CReceiver(reactor);
    receiver->RegQdxcTcpUserApiImpl(api);
    front = LoopbackSocket(&frontAddress);
  }
  // A new channel from a socket of its own to the front, made a session.
  void Connect() {
    sockaddr_in local{};
    const int descriptor = LoopbackSocket(&local);
    receiver->SendEvent(PTOPUDP_EVENT_CHANNEL_READY, 0,
                        new CPTOPUdpChannel(descriptor, frontAddress, nullptr));
    Check(receiver->current != nullptr);
    receiverAddress = local;
  }
  void DrainFront() {
    char byte;
    while (recv(front, &byte, sizeof byte, MSG_DONTWAIT) >= 0) {
    }
  }
  std::string ReadFront() {
    char buffer[64];
    const ssize_t n = recv(front, buffer, sizeof buffer, MSG_DONTWAIT);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }

  CTestUserApi* api;
  CCheckingSpi spi;
  CTargetReactor* reactor;
  CReceiver* receiver;
  int front;
  sockaddr_in frontAddress{};
  sockaddr_in receiverAddress{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TWorld world;
  world.DrainFront();
  world.Connect();
  world.spi.depth = 0;
  world.spi.forQuotes = 0;
  int depth = 0;
  int forQuotes = 0;
  // The receiver's state as the operations make it: every input starts
  // without a SessionID.
  int kept = 0;
  bool loggedIn = false;

  size_t at = 0;
  while (at < size) {
    const int op = data[at++] % 4;
    const bool session = world.receiver->current != nullptr;
    if (op == 0) {
      if (at + 2 > size) break;
      size_t length = static_cast<size_t>(data[at] << 8 | data[at + 1]);
      at += 2;
      length = length < size - at ? length : size - at;
      const std::string datagram(reinterpret_cast<const char*>(data + at), length);
      at += length;
      // An empty datagram reads as an error and ends the session.
      if (!session || datagram.empty()) continue;
      Check(sendto(world.front, datagram.data(), datagram.size(), 0,
                   reinterpret_cast<const sockaddr*>(&world.receiverAddress),
                   sizeof world.receiverAddress) == static_cast<ssize_t>(datagram.size()));
      world.receiver->current->HandleInput();
      // The session reads 1024 bytes of a datagram at most.
      const std::string record = datagram.substr(0, 1024);
      const int kind = KindOf(record);
      depth += kind == 1;
      forQuotes += kind == 2;
      loggedIn = loggedIn || record.compare(0, 11, "`0x00003001") == 0;
    } else if (op == 1) {
      if (at + 4 > size) break;
      const int sessionId = static_cast<int>(static_cast<uint32_t>(data[at]) << 24 |
                                             data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3]);
      at += 4;
      world.receiver->ReqUdpUserLogin(sessionId);
      world.receiver->GetSelectReactor()->DispatchEvents();
      kept = sessionId;
      Check(world.ReadFront() ==
            (session ? "`0x00003000" + std::to_string(sessionId) + "~" : std::string()));
    } else if (op == 2) {
      world.receiver->OnTimer(CUdpMDUserApiImplBase::kLoginTimer);
      const bool repeats = session && !loggedIn && kept != 0;
      Check(world.ReadFront() ==
            (repeats ? "`0x00003000" + std::to_string(kept) + "~" : std::string()));
    } else {
      world.receiver->forceSessionDisconnected();
      world.receiver->GetSelectReactor()->DispatchEvents();
      Check(world.receiver->current == nullptr);
      if (session) {
        kept = 0;
        loggedIn = false;
      }
    }
  }
  Check(world.spi.depth == depth && world.spi.forQuotes == forQuotes);
  // The next input starts without a session or a SessionID.
  if (world.receiver->current == nullptr) world.Connect();
  world.receiver->forceSessionDisconnected();
  world.reactor->DispatchEvents();
  world.reactor->PurgeIOList();
  Check(world.reactor->IOListSize() == 0);
  return 0;
}
