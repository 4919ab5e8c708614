/*
 * Receives market data from a multicast group. Once told the group and the session's local
 * address, it walks the local IPv4 interfaces, joining the group on each and waiting for a
 * datagram from the group's source, and stays on the first interface that delivers. Once the
 * reactor runs, its thread handles the socket, the walk state and the interface list through
 * posted events. m_pending carries group notices from other threads under m_pendingMutex. Decoded
 * depth and for-quote records go to the registered SPI when their exchange or instrument is
 * subscribed; the filter sets are shared with subscribing threads under m_filterMutex. Join
 * reports false before Init, and Release ends the object.
 */
#include "userapi/MulticastMDUserApiImplBase.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "event/Mutex.h"
#include "event/SelectReactor.h"
#include "network/Channel.h"
#include "network/SocketUtil.h"
#include "userapi/VorelQdxcUserApiImplBase.h"
#include "userapi/VorelTopicDepthMarketDataStorage.h"
#include "utility/Stop.h"

namespace {

const int kReceiveBufferBytes = 0x100000;
// Room for 32 interface entries.
const int kInterfaceConfBytes = 1280;

// The text of a fixed member, ended at its first NUL or its size.
std::string_view MemberText(const char* text, size_t size) {
  return std::string_view(text, strnlen(text, size));
}

// An IPv4 address text; false when it is not one.
bool ParseAddress(const char* text, in_addr* address) { return inet_pton(AF_INET, text, address) == 1; }

}  // namespace

CMulticastMDUserApiImplBase::CMulticastMDUserApiImplBase(CSelectReactor* reactor,
                                                         CVorelQdxcUserApiImplBase* api)
    : CEventHandler(reactor),
      m_selectReactor(reactor),
      m_api(api),
      m_socket(-1),
      m_expectedSource(),
      m_buffer(),
      m_group(),
      m_ready(false),
      m_walkPosition(0),
      m_walkGeneration(0),
      m_joinWaitMs(kJoinWaitMs),
      m_pauseMs(kPauseMs),
      m_createSocket(socket),
      m_setNonBlocking(SetNonBlocking),
      m_started(false) {}

CMulticastMDUserApiImplBase::~CMulticastMDUserApiImplBase() { CloseSocket(); }

void CMulticastMDUserApiImplBase::SetWalkIntervals(int joinWaitMs, int pauseMs) {
  m_joinWaitMs = joinWaitMs;
  m_pauseMs = pauseMs;
}

// ---- life cycle ----

void CMulticastMDUserApiImplBase::Init() {
  // exchange makes a second Init return at once, whichever thread calls it.
  if (m_started.exchange(true)) {
    return;
  }
  // The list is taken once; later walks only reorder it.
  m_interfaces = GetInterfaceInfo();
  // Registered before the thread runs: the IO list is the thread's own.
  m_selectReactor->RegisterIO(this);
  m_selectReactor->Create();
}

bool CMulticastMDUserApiImplBase::Join() { return m_started.load() && m_selectReactor->Join(); }

void CMulticastMDUserApiImplBase::Release() {
  // The reactor pointer is saved first because delete this frees the member that holds it; the
  // object must not be used after Release.
  CSelectReactor* reactor = m_selectReactor;
  if (m_started.load()) {
    reactor->Stop(255);
    reactor->Join();
  }
  delete this;
  delete reactor;
}

std::vector<std::string> CMulticastMDUserApiImplBase::GetInterfaceInfo() {
  std::vector<std::string> interfaces;
  const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) {
    return interfaces;
  }
  alignas(ifreq) char buffer[kInterfaceConfBytes];
  ifconf conf{};
  conf.ifc_len = sizeof buffer;
  conf.ifc_buf = buffer;
  // Each entry is copied and asked again for its address; entries of family 0 and non-IPv4 ones
  // are skipped.
  if (ioctl(probe, SIOCGIFCONF, &conf) == 0) {
    const int count = conf.ifc_len / static_cast<int>(sizeof(ifreq));
    for (int i = 0; i < count; i++) {
      ifreq request = conf.ifc_req[i];
      if (request.ifr_addr.sa_family == 0 || ioctl(probe, SIOCGIFADDR, &request) != 0 ||
          request.ifr_addr.sa_family != AF_INET) {
        continue;
      }
      char text[INET_ADDRSTRLEN] = {};
      const sockaddr_in* address = reinterpret_cast<const sockaddr_in*>(&request.ifr_addr);
      inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
      interfaces.emplace_back(text);
    }
  }
  close(probe);
  return interfaces;
}

// ---- work handed to the receiver's thread ----

std::string CMulticastMDUserApiImplBase::LocalAddressOf(CChannel* channel) {
  sockaddr_storage local{};
  socklen_t size = sizeof local;
  if (channel == nullptr ||
      getsockname(channel->GetSelectId(), reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
      local.ss_family != AF_INET) {
    // A missing channel or a non-IPv4 socket gives the any-address text, which the walk then tries
    // first.
    return "0.0.0.0";
  }
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&local)->sin_addr, text, sizeof text);
  return text;
}

void CMulticastMDUserApiImplBase::NotifyGroupStatus(const CQDXMulticastGroupInfoField* group,
                                                    CChannel* channel) {
  if (group == nullptr) {
    // A null group means the session ended: the event makes the reactor thread run Reset.
    PostEvent(EVENT_SESSION_LOST, 0, nullptr);
    return;
  }
  const std::string local = LocalAddressOf(channel);
  unsigned int serial;
  {
    // Only the last notice counts: an earlier one still queued is skipped
    // when its event comes, so nothing travels on the heap.
    std::lock_guard<std::mutex> guard(m_pendingMutex);
    // Example: notices 4 and 5 are posted before either is handled; event 4 finds serial 5 pending
    // and returns, and event 5 takes the group.
    serial = ++m_pending.serial;
    m_pending.group = *group;
    m_pending.localAddress = local;
  }
  PostEvent(EVENT_GROUP_NOTICE, serial, nullptr);
}

int CMulticastMDUserApiImplBase::HandleEvent(int eventId, unsigned int param, void* /*pointer*/) {
  switch (eventId) {
    case EVENT_GROUP_NOTICE:
      TakeGroupNotice(param);
      break;
    case EVENT_SESSION_LOST:
      Reset();
      break;
    case EVENT_NEXT_INTERFACE:
      NextInterface(param);
      break;
    default:
      break;
  }
  return 0;
}

void CMulticastMDUserApiImplBase::TakeGroupNotice(unsigned int serial) {
  {
    std::lock_guard<std::mutex> guard(m_pendingMutex);
    if (serial != m_pending.serial) {
      return;
    }
    m_group = m_pending.group;
    m_localAddress = m_pending.localAddress;
  }
  // The addresses are texts of at most 32 characters.
  m_group.GroupIP[kInterfaceTextLength] = '\0';
  m_group.SourceIP[kInterfaceTextLength] = '\0';
  // The session's local address moves to the front, so the walk tries it first and then the others
  // in their listed order.
  auto found = std::find(m_interfaces.begin(), m_interfaces.end(), m_localAddress);
  if (found != m_interfaces.end()) {
    m_interfaces.erase(found);
  }
  m_interfaces.insert(m_interfaces.begin(), m_localAddress);
  m_walkPosition = 0;
  // Raising the generation turns any next-interface event still queued from the earlier walk into
  // a no-op.
  m_walkGeneration++;
  PostNextInterface();
}

void CMulticastMDUserApiImplBase::Reset() {
  // Clear(true) closes the socket and turns every filter entry off; the keys stay, set to false,
  // until they are subscribed again.
  m_walkGeneration++;
  Clear(true);
}

// ---- the walk over the interfaces ----

void CMulticastMDUserApiImplBase::PostNextInterface() {
  PostEvent(EVENT_NEXT_INTERFACE, m_walkGeneration, nullptr);
}

void CMulticastMDUserApiImplBase::NextInterface(unsigned int generation) {
  if (generation != m_walkGeneration) {
    return;
  }
  // After the last interface the walk restarts from the first once the pause timer fires, unless a
  // datagram from the source arrives first, which sets m_ready and stops it.
  if (m_walkPosition >= m_interfaces.size()) {
    // The socket joined on the last interface stays open during the pause.
    m_walkPosition = 0;
    m_ready = false;
    SetTimer(kWalkTimer, m_pauseMs);
    return;
  }
  const std::string interfaceAddress = m_interfaces[m_walkPosition];
  m_walkPosition++;
  JoinGroup(interfaceAddress);
}

void CMulticastMDUserApiImplBase::JoinGroup(const std::string& interfaceAddress) {
  // Clear(false) closes the previous interface's socket and kills its timer but keeps the
  // subscriptions.
  Clear(false);
  int descriptor = m_createSocket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) {
    QDXC_RUNTIME_ERROR("Create Socket Failed");
  }
  // Descriptor 0 is never watched by the reactor.
  descriptor = MoveAboveStandardDescriptors(descriptor);
  int on = 1;
  setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  int bytes = kReceiveBufferBytes;
  setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  if (!m_setNonBlocking(descriptor)) {
    QDXC_RUNTIME_ERROR("Can not set FIONBIO for socket");
  }
  // The front's group and port can make the bind fail: like a failed join,
  // that only moves the walk on.
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(static_cast<uint16_t>(m_group.GroupPort));
  ip_mreq membership{};
  // The port range is checked before binding; the socket is bound to the group address and port
  // rather than to the any address.
  const bool bound =
      m_group.GroupPort >= 0 && m_group.GroupPort <= 0xFFFF &&
      ParseAddress(m_group.GroupIP, &group.sin_addr) &&
      bind(descriptor, reinterpret_cast<sockaddr*>(&group), sizeof group) == 0;
  membership.imr_multiaddr = group.sin_addr;
  const bool joined = bound && ParseAddress(interfaceAddress.c_str(), &membership.imr_interface) &&
                      setsockopt(descriptor, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership,
                                 sizeof membership) == 0;
  // A failed bind, address parse or join closes the socket and posts the next interface at once,
  // without waiting for the join timer.
  if (!joined) {
    close(descriptor);
    PostNextInterface();
    return;
  }
  // HandleInput compares whole sockaddr_in structures, so a sender counts only when it matches
  // both the source address and the group port.
  memset(&m_expectedSource, 0, sizeof m_expectedSource);
  m_expectedSource.sin_family = AF_INET;
  m_expectedSource.sin_port = group.sin_port;
  // A source that is no address text matches no sender.
  if (!ParseAddress(m_group.SourceIP, &m_expectedSource.sin_addr)) {
    m_expectedSource.sin_addr.s_addr = htonl(INADDR_NONE);
  }
  m_socket = descriptor;
  // From here GetIds reports the socket to the reactor; the timer bounds the wait for the first
  // datagram.
  SetTimer(kWalkTimer, m_joinWaitMs);
}

void CMulticastMDUserApiImplBase::OnTimer(int timerId) {
  if (timerId != kWalkTimer) {
    return;
  }
  // Killing the timer makes each wait fire once.
  KillTimer(kWalkTimer);
  if (!m_ready) {
    PostNextInterface();
  }
}

void CMulticastMDUserApiImplBase::Clear(bool filters) {
  m_ready = false;
  KillTimer(kWalkTimer);
  CloseSocket();
  if (!filters) {
    return;
  }
  std::lock_guard<std::mutex> guard(m_filterMutex);
  for (auto& entry : m_instruments) entry.second = false;
  for (auto& entry : m_exchanges) entry.second = false;
}

void CMulticastMDUserApiImplBase::CloseSocket() {
  if (m_socket >= 0) {
    close(m_socket);
    m_socket = -1;
  }
}

void CMulticastMDUserApiImplBase::GetIds(int* readId, int* /*writeId*/) {
  // 0 is the reactor's "none"; a group socket always lies above 2.
  *readId = m_socket >= 0 ? m_socket : 0;
}

// ---- input ----

int CMulticastMDUserApiImplBase::HandleInput() {
  if (m_socket < 0) {
    return 0;
  }
  sockaddr_in sender{};
  socklen_t size = sizeof sender;
  const ssize_t length = recvfrom(m_socket, m_buffer, kDatagramSize, 0,
                                  reinterpret_cast<sockaddr*>(&sender), &size);
  if (length <= 0) {
    return 0;
  }
  // The NUL follows the datagram in the buffer, so text parsing stops at its end.
  m_buffer[length] = '\0';
  // Datagrams from any other sender or port are dropped before they can mark the channel ready.
  if (size != sizeof sender || memcmp(&sender, &m_expectedSource, sizeof sender) != 0) {
    return 0;
  }
  // The first datagram from the source only ends the walk and tells the API that the channel is
  // ready; it is not decoded.
  if (!m_ready) {
    m_ready = true;
    m_api->NotifyMulticastChannelReady(&m_group);
    return 0;
  }
  // Two-byte datagrams are dropped without decoding.
  if (length == 2) {
    return 0;
  }
  m_package.SetData(m_buffer, static_cast<int>(length));
  // Login records and unknown tags fall to the default case and are ignored.
  switch (m_package.GetTID()) {
    case UDPMD_TID_DEPTH_MARKET_DATA:
      OnIntlRtnDepthMarketData(&m_package);
      break;
    case UDPMD_TID_FOR_QUOTE_RSP:
      OnIntlRtnForQuoteRsp(&m_package);
      break;
    default:
      break;
  }
  return 0;
}

CVorelQdxcUserSpi* CMulticastMDUserApiImplBase::Spi() const { return m_api->GetRegisteredSpi(); }

void CMulticastMDUserApiImplBase::OnIntlRtnDepthMarketData(CUdpMDPackage* package) {
  CQDXDepthMarketDataField field;
  // Zeroing first leaves each member the record lacks at 0 or empty.
  memset(&field, 0, sizeof field);
  unsigned int number = 0;
  package->getMarketData(number, &field);
  // The market-data lock covers both the snapshot store update and the callback, keeping them
  // ordered with other market-data work of the API.
  CLockGuard<CSpinLock> guard(m_api->GetMarketDataLock());
  // The store learns the record whether or not the application gets it.
  m_api->GetSnapshotStore().CompleteTextRecord(&field);
  CVorelQdxcUserSpi* spi = Spi();
  if (spi != nullptr && Delivers(field.ExchangeID, field.InstrumentID)) {
    spi->OnRtnDepthMarketData(reinterpret_cast<kvq_vemi::CVorelQdxcDepthMarketDataField*>(&field));
  }
}

void CMulticastMDUserApiImplBase::OnIntlRtnForQuoteRsp(CUdpMDPackage* package) {
  CQDXForQuoteRspField field;
  memset(&field, 0, sizeof field);
  package->getForQuoteRsp(&field);
  CLockGuard<CSpinLock> guard(m_api->GetMarketDataLock());
  CVorelQdxcUserSpi* spi = Spi();
  // Same filter rule as depth data; for-quote records do not update the snapshot store.
  if (spi != nullptr && Delivers(field.ExchangeID, field.InstrumentID)) {
    spi->OnRtnForQuoteRsp(reinterpret_cast<kvq_vemi::CVorelQdxcForQuoteRspField*>(&field));
  }
}

// ---- the filter sets ----

bool CMulticastMDUserApiImplBase::Subscribed(const TFilterSet& set, const char* key, size_t limit) {
  // The key is bounded by its member size, so a member without a NUL is looked up at its full
  // width; an entry that is present but false does not count.
  auto found = set.find(MemberText(key, limit));
  return found != set.end() && found->second;
}

bool CMulticastMDUserApiImplBase::Delivers(const char* exchangeId, const char* instrumentId) {
  // Released before any callback: a callback may subscribe.
  std::lock_guard<std::mutex> guard(m_filterMutex);
  // An exchange subscription delivers every instrument of that exchange; otherwise the instrument
  // itself must be subscribed.
  return Subscribed(m_exchanges, exchangeId, kExchangeLength) ||
         Subscribed(m_instruments, instrumentId, kInstrumentLength);
}

void CMulticastMDUserApiImplBase::Mark(TFilterSet* set, std::string_view key, bool subscribed) {
  auto found = set->find(key);
  // Unsubscribing an unknown key still adds it, set to false.
  if (found == set->end()) {
    set->emplace(std::string(key), subscribed);
  } else {
    found->second = subscribed;
  }
}

void CMulticastMDUserApiImplBase::MarkInstruments(char** instrumentIds, int count,
                                                  bool subscribed) {
  std::lock_guard<std::mutex> guard(m_filterMutex);
  for (int i = 0; i < count; i++) {
    // A null entry is taken as the empty code.
    const char* code = instrumentIds[i] != nullptr ? instrumentIds[i] : "";
    Mark(&m_instruments, MemberText(code, kInstrumentLength), subscribed);
  }
}

void CMulticastMDUserApiImplBase::MarkExchanges(kvq_vemi::CVorelQdxcExchangeField* exchanges,
                                                int count, bool subscribed) {
  std::lock_guard<std::mutex> guard(m_filterMutex);
  for (int i = 0; i < count; i++) {
    Mark(&m_exchanges, MemberText(exchanges[i].ExchangeID, kExchangeLength), subscribed);
  }
}

void CMulticastMDUserApiImplBase::SubscribeMarketData(char** instrumentIds, int count) {
  // Subscribing only marks the set: the group stream is unchanged, and records for other codes are
  // still received and then dropped.
  MarkInstruments(instrumentIds, count, true);
}

void CMulticastMDUserApiImplBase::UnSubscribeMarketData(char** instrumentIds, int count) {
  MarkInstruments(instrumentIds, count, false);
}

void CMulticastMDUserApiImplBase::SubscribeMarketDataByExchange(
    kvq_vemi::CVorelQdxcExchangeField* exchanges, int count) {
  MarkExchanges(exchanges, count, true);
}

void CMulticastMDUserApiImplBase::UnSubscribeMarketDataByExchange(
    kvq_vemi::CVorelQdxcExchangeField* exchanges, int count) {
  MarkExchanges(exchanges, count, false);
}
