// The multicast market-data receiver of the user API fed through its group
// socket: in a network namespace of its own (loopback only) the receiver
// joins the group on 127.0.0.1, and the input sends arbitrary datagrams from
// the announced source and from another port, changes the subscriptions
// loses the trading session, names a group that cannot be joined and lets
// time pass, in any order. Every record that reaches
// the application must pass the filter as the operations made it (its
// exchange, else its instrument, subscribed), arrive under the market-data
// lock with every string member ended within its size; nothing from another
// port and nothing before the first datagram of a join is delivered. The
// receiver's clock is the target's own: time passes only when an input says
// so, and then the timer step runs, so the walk over the interfaces (join
// time-out, failed join, the pause after the last interface) is reached.
// Every session loss also lets the walk's longest interval pass, so that
// the timers killed by it leave the heap and no state grows from one input
// to the next.
//
// Input: a sequence of operations, each a byte (its value modulo 7) and its
// operands: 0 a datagram from the source, 1 one from another port (each a
// 2-byte big-endian length modulo 4096, then its bytes); 2 subscribe or cancel (a byte:
// bit 0 subscribe, bit 1 exchange; then a length byte and the code); 3 the
// trading session lost and a new group notice; 4 the session lost alone;
// 5 time passes (a byte: tenths of a second), then the timer step; 6 the
// session lost and a notice of a group the walk cannot use (a byte picks it).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "event/TimerHeap.h"
#include "../tests/userapi/TestUserApi.h"
#include "support/MarketDataChecks.h"
#include "../tests/network/StubChannel.h"
#include "../tests/support/ManualClock.h"
#include "../tests/support/NetworkNamespace.h"
#include "../tests/support/StepReactor.h"
#include "userapi/MulticastMDUserApiImplBase.h"

namespace {

const char kGroup[] = "239.7.7.7";
const int kPort = 31007;

// Group notices the walk cannot use: no join, or no sender that matches.
struct TFaultyGroup {
  const char* groupIp;
  int groupPort;
  const char* sourceIp;
  bool joins;
};
const TFaultyGroup kFaultyGroups[] = {
    {"239.7.7.7", -1, "127.0.0.1", false},
    {"239.7.7.7", 0x10000, "127.0.0.1", false},
    {"239.7.7", kPort, "127.0.0.1", false},
    {"no address", kPort, "127.0.0.1", false},
    {"127.0.0.1", kPort, "127.0.0.1", false},
    {"239.7.7.7", kPort, "no address", true},
};

// Fires due timers, drops removed ones that reached the top, and shows how
// many timer nodes the heap holds.
class CTargetReactor : public CStepReactor {
 public:
  using CStepReactor::CStepReactor;
  std::size_t TimerNodes() const {
    return static_cast<const CTimerHeap*>(GetTimerQueue())->GetNodeCount();
  }
};

// The subscriptions as the operations made them.
struct TModel {
  std::map<std::string, bool> instruments;
  std::map<std::string, bool> exchanges;
  bool Delivers(const char* exchange, const char* instrument) const {
    auto e = exchanges.find(exchange);
    if (e != exchanges.end() && e->second) return true;
    auto i = instruments.find(instrument);
    return i != instruments.end() && i->second;
  }
  void Reset() {
    for (auto& entry : instruments) entry.second = false;
    for (auto& entry : exchanges) entry.second = false;
  }
};

class CCheckingSpi : public CVorelQdxcUserSpi {
 public:
  void OnRtnDepthMarketData(kvq_vemi::CVorelQdxcDepthMarketDataField* record) override {
    Check(allowed && api->IsMarketDataLocked());
    CheckStringsEnded(*record);
    Check(model->Delivers(record->ExchangeID, record->InstrumentID));
    ++delivered;
  }
  void OnRtnForQuoteRsp(kvq_vemi::CVorelQdxcForQuoteRspField* record) override {
    Check(allowed && api->IsMarketDataLocked());
    CheckStringsEnded(*record);
    Check(model->Delivers(record->ExchangeID, record->InstrumentID));
    ++delivered;
  }
  CVorelQdxcUserApiImplBase* api = nullptr;
  const TModel* model = nullptr;
  bool allowed = false;
  int delivered = 0;
};

int LoopbackSender(int port) {
  const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  in_addr out{};
  out.s_addr = htonl(INADDR_LOOPBACK);
  Check(descriptor >= 0 && bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        setsockopt(descriptor, IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof out) == 0);
  return descriptor;
}

struct TWorld {
  TWorld() {
    if (!EnterPrivateNetworkNamespace()) {
      fprintf(stderr, "fuzz_MulticastMDReceiver needs a network namespace of its own (root)\n");
      abort();
    }
    char pattern[] = "/tmp/fuzz-multicast-receiver-XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    api = CTestUserApi::Create((std::string(pattern) + "/").c_str());
    api->SetRecording(false);  // a long run
    spi.api = api;
    spi.model = &model;
    api->RegisterSpi(&spi);
    reactor = new CTargetReactor(&clock);
    receiver = new CMulticastMDUserApiImplBase(reactor, api);
    source = LoopbackSender(kPort);
    otherPort = LoopbackSender(kPort + 1);
    const int local = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Check(bind(local, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    // The trading session's local address for the group notice.
    channel = new StubChannel(local);
  }
  // Without the receiver's thread: its events are handled here.
  void Dispatch() {
    for (int i = 0; i < 3; i++) reactor->DispatchEvents();
  }
  int GroupSocket() {
    int readId = 0;
    int writeId = 0;
    receiver->GetIds(&readId, &writeId);
    return readId;
  }
  void Notice(const char* groupIp, int groupPort, const char* sourceIp, bool joins) {
    CQDXMulticastGroupInfoField group{};
    strcpy(group.GroupIP, groupIp);
    group.GroupPort = groupPort;
    strcpy(group.SourceIP, sourceIp);
    receiver->NotifyGroupStatus(&group, channel);
    Dispatch();
    Check(joins ? GroupSocket() > 2 : GroupSocket() == 0);
    sourceMatches = strcmp(sourceIp, "127.0.0.1") == 0;
    ready = false;
  }
  void Notice() { Notice(kGroup, kPort, "127.0.0.1", true); }
  void Lose() {
    receiver->NotifyGroupStatus(nullptr, nullptr);
    Dispatch();
    Check(GroupSocket() == 0);
    model.Reset();
    // The killed timer stays in the heap until its expiry has passed.
    Pass(CMulticastMDUserApiImplBase::kJoinWaitMs);
    Check(reactor->TimerNodes() == 0);
  }
  // Time passes on the receiver's clock, then its timers and events run.
  void Pass(int ms) {
    clock.AdvanceMs(ms);
    reactor->Step();
  }
  // Sends the datagram and lets the receiver read it when it arrives.
  void Deliver(int from, const std::string& datagram, bool fromSource) {
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(kPort);
    inet_pton(AF_INET, kGroup, &group.sin_addr);
    Check(sendto(from, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&group),
                 sizeof group) == static_cast<ssize_t>(datagram.size()));
    // Between a failed join and the end of the pause no socket is open.
    const int readId = GroupSocket();
    if (readId == 0) return;
    pollfd entry{readId, POLLIN, 0};
    Check(poll(&entry, 1, 2000) == 1);
    // Only a datagram of the source after the first may be delivered. The
    // walk joins anew only while none has arrived.
    const bool matches = fromSource && sourceMatches;
    spi.allowed = matches && ready && !datagram.empty();
    receiver->HandleInput();
    spi.allowed = false;
    if (matches && !datagram.empty()) ready = true;
  }

  CManualClock clock;
  TModel model;
  CCheckingSpi spi;
  CTestUserApi* api;
  CTargetReactor* reactor;
  CMulticastMDUserApiImplBase* receiver;
  StubChannel* channel;
  int source;
  int otherPort;
  bool sourceMatches = false;
  bool ready = false;
};

std::string Bytes(const uint8_t* data, size_t size, size_t& at, size_t length) {
  length = length < size - at ? length : size - at;
  std::string out(reinterpret_cast<const char*>(data + at), length);
  at += length;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TWorld world;
  world.Lose();
  world.Notice();
  size_t at = 0;
  while (at < size) {
    const int op = data[at++] % 7;
    if (op <= 1) {
      if (at + 2 > size) break;
      // Longer than the receiver reads, shorter than a datagram can be.
      const size_t length = static_cast<size_t>(data[at] << 8 | data[at + 1]) % 4096;
      at += 2;
      const std::string datagram = Bytes(data, size, at, length);
      // An empty datagram is no input at all: nothing to read.
      if (datagram.empty()) continue;
      world.Deliver(op == 0 ? world.source : world.otherPort, datagram, op == 0);
    } else if (op == 2) {
      if (at + 2 > size) break;
      const int how = data[at++];
      const size_t length = data[at++];
      const std::string code = Bytes(data, size, at, length);
      char text[64] = {};
      memcpy(text, code.data(), code.size() < 40 ? code.size() : 40);
      const bool subscribe = (how & 1) != 0;
      if ((how & 2) != 0) {
        kvq_vemi::CVorelQdxcExchangeField exchange{};
        memcpy(exchange.ExchangeID, text, sizeof exchange.ExchangeID - 1);
        if (subscribe) world.receiver->SubscribeMarketDataByExchange(&exchange, 1);
        else world.receiver->UnSubscribeMarketDataByExchange(&exchange, 1);
        world.model.exchanges[std::string(exchange.ExchangeID).substr(0, 8)] = subscribe;
      } else {
        char* codes[] = {text};
        if (subscribe) world.receiver->SubscribeMarketData(codes, 1);
        else world.receiver->UnSubscribeMarketData(codes, 1);
        world.model.instruments[std::string(text).substr(0, 30)] = subscribe;
      }
    } else if (op == 3) {
      world.Lose();
      world.Notice();
    } else if (op == 4) {
      world.Lose();
    } else if (op == 5) {
      if (at + 1 > size) break;
      world.Pass(100 * data[at++]);
    } else {
      if (at + 1 > size) break;
      const size_t count = sizeof kFaultyGroups / sizeof kFaultyGroups[0];
      const TFaultyGroup& group = kFaultyGroups[data[at++] % count];
      world.Lose();
      world.Notice(group.groupIp, group.groupPort, group.sourceIp, group.joins);
    }
  }
  return 0;
}
