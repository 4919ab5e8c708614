/*
 * Adds a name-server phase to the API session factory. A name-server connect yields a channel, and
 * StartExchange puts a session on it, sends the user information and arms the exchange timer.
 * HandlePackage feeds each received piece to the reply parser, whose callbacks replace the known
 * fronts. EndExchange closes the exchange on completion or timeout, and a started reply switches
 * the factory to front mode. OnNotConnected counts failures in both modes and decides when to go
 * back to a name server.
 */
#include "nameserver/NsSessionFactory.h"

#include <cstring>

#include "channelprotocol/APIConnecterManager.h"
#include "channelprotocol/APISessionConnecter.h"
#include "channelprotocol/FactoryEvents.h"
#include "nameserver/NsFrontLocation.h"
#include "nameserver/NsPackage.h"
#include "nameserver/NsSession.h"
#include "utility/Stop.h"

namespace {

// A name server reached again after this many failures or losses.
const int kFailuresPerNameServerVisit = 3;
// Capacity of the package that carries the user information; it is larger than kMaxUserInfoLength,
// so the 64-byte maximum always fits.
const int kUserInfoPackageSize = 4096;

}  // namespace

// The name-server connecters run on the connect reactor, the same one the front attempts use, and
// report their events to this factory.
CNsSessionFactory::CNsSessionFactory(CReactor* reactor, int maxSessions, CClockSource* connectClock)
    : CAPISessionFactory(reactor, maxSessions, connectClock),
      m_nameServerManager(new CAPIConnecterManager(&m_connectReactor, this)),
      m_nameServerSession(nullptr),
      m_nameServerChannel(nullptr),
      m_nameServerMode(false),
      m_nameServersRegistered(false),
      m_failureCount(0),
      m_nameServerFailuresInARow(0),
      m_answeringNameServer(nullptr),
      m_userInfo(),
      m_userInfoLength(0) {}

// Stopping first ends the connects and the exchange while the manager still exists.
CNsSessionFactory::~CNsSessionFactory() {
  Stop();
  delete m_nameServerManager;
}

void CNsSessionFactory::RegisterNameServer(const char* location) {
  m_nameServerManager->AppendConnecter(new CAPISessionConnecter(location));
  m_nameServersRegistered.store(true, std::memory_order_release);
  m_nameServerMode.store(true, std::memory_order_release);
}

void CNsSessionFactory::RegisterLirnUserInfo(const char* data, int length) {
  // Accepted lengths run from 0 to 64; a length of 0 makes SendUserInfo send nothing.
  if (length < 0 || length > kMaxUserInfoLength) {
    QDXC_DESIGN_ERROR("user information length out of range");
  }
  memcpy(m_userInfo, data, length);
  m_userInfoLength = length;
}

void CNsSessionFactory::InterruptConnects() {
  m_nameServerManager->Interrupt();
  CAPISessionFactory::InterruptConnects();
}

void CNsSessionFactory::DisconnectOnStop() {
  // Killing the exchange timer first keeps a late timeout from running EndExchange during the
  // stop.
  KillTimer(FACTORY_TIMER_NS_EXCHANGE);
  if (m_nameServerSession != nullptr) {
    m_nameServerSession->Disconnect(0);
  }
  CAPISessionFactory::DisconnectOnStop();
}

void CNsSessionFactory::OnTimer(int timerId) {
  if (timerId == FACTORY_TIMER_NS_EXCHANGE) {
    EndExchange();
    return;
  }
  // Other timers, and reconnects made while serving fronts or with no name servers, follow the
  // base factory's handling.
  if (timerId != FACTORY_TIMER_RECONNECT || !HasNameServers() || !IsNameServerMode()) {
    CAPISessionFactory::OnTimer(timerId);
    return;
  }
  KillTimer(FACTORY_TIMER_RECONNECT);
  // A session still in place means an exchange is under way, so no second name-server attempt
  // starts.
  if (m_nameServerSession == nullptr) {
    m_nameServerManager->Connect(1);
  }
}

int CNsSessionFactory::HandleEvent(int eventId, unsigned int value, void* pointer) {
  // Failures are counted here in both modes whenever name servers exist, because the front
  // failures decide when to return to a name server.
  if (HasNameServers() && eventId == FACTORY_EVENT_NOT_CONNECTED) {
    OnNotConnected(value);
    return 0;
  }
  // A ready channel outside name-server mode belongs to a front and goes to the base.
  if (HasNameServers() && eventId == FACTORY_EVENT_CHANNEL_READY && IsNameServerMode()) {
    StartExchange(static_cast<CChannel*>(pointer));
    return 0;
  }
  return CAPISessionFactory::HandleEvent(eventId, value, pointer);
}

void CNsSessionFactory::OnNotConnected(unsigned int value) {
  if (IsNameServerMode()) {
    // The front failure count starts again for the round after this name-server visit.
    m_failureCount.store(0, std::memory_order_release);
    // A failed name-server attempt is followed by the next at once, until
    // as many have failed in a row as there are name servers: the next
    // round then waits the interval of a failed attempt, so a name server
    // that refuses at once is not hammered. An exchange that ended without
    // a reply reached its name server and starts the count again.
    if (value != FACTORY_ATTEMPT_FAILED) {
      m_nameServerFailuresInARow = 0;
    } else if (++m_nameServerFailuresInARow % m_nameServerManager->GetConnecterCount() == 0) {
      CAPISessionFactory::HandleEvent(FACTORY_EVENT_NOT_CONNECTED, value, nullptr);
      return;
    }
    OnTimer(FACTORY_TIMER_RECONNECT);
    return;
  }
  // fetch_add returns the old value, so adding one gives this failure's number.
  int failures = m_failureCount.fetch_add(1, std::memory_order_acq_rel) + 1;
  // Failures 3, 6, 9 and so on start a name-server attempt at once; the others let the base retry
  // a front.
  if (failures % kFailuresPerNameServerVisit == 0) {
    m_nameServerMode.store(true, std::memory_order_release);
    m_nameServerFailuresInARow = 0;
    OnTimer(FACTORY_TIMER_RECONNECT);
    return;
  }
  CAPISessionFactory::HandleEvent(FACTORY_EVENT_NOT_CONNECTED, value, nullptr);
}

void CNsSessionFactory::StartExchange(CChannel* channel) {
  // Kept so EndExchange and OnNsSessionDisconnected can hand this channel back to the manager.
  m_nameServerChannel = channel;
  m_nameServerSession = new CNsSession(m_reactor, channel);
  m_reactor->RegisterIO(m_nameServerSession);
  m_nameServerSession->RegisterHandler(this);
  SendUserInfo();
  SetTimer(FACTORY_TIMER_NS_EXCHANGE, kNsExchangeTimeoutMs);
  // Resetting here means HasStarted in EndExchange reflects only this exchange's reply.
  m_replyParser.Reset();
}

void CNsSessionFactory::SendUserInfo() {
  // Without registered information nothing is sent, but the exchange still waits for a reply under
  // its timer.
  if (m_userInfoLength <= 0) {
    return;
  }
  CNsPackage* package = new CNsPackage();
  package->ConstructAllocate(kUserInfoPackageSize, 0);
  // Copies into the package's space, then cuts it to the information's length.
  memcpy(package->AllocateMax(), m_userInfo, m_userInfoLength);
  package->Truncate(m_userInfoLength);
  m_nameServerSession->Send(package);
  package->Release();
}

int CNsSessionFactory::HandlePackage(CNsPackage* package, CNsSession* /*session*/) {
  // The timer is rearmed after every piece, so the timeout measures silence between pieces rather
  // than the whole exchange.
  KillTimer(FACTORY_TIMER_NS_EXCHANGE);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(package->Address());
  // On a finished reply the exchange ends and -1 stops reading; otherwise 0 consumes the piece
  // while the parser keeps its state for the next one.
  if (m_replyParser.Feed(bytes, package->Length(), this)) {
    EndExchange();
    return -1;
  }
  SetTimer(FACTORY_TIMER_NS_EXCHANGE, kNsExchangeTimeoutMs);
  return 0;
}

void CNsSessionFactory::OnReplyStarted() {
  // The first piece of a reply drops every known front, so the reply's entries take their place.
  m_frontManager->Clear_Connecters();
  m_answeringNameServer = m_nameServerManager->GetConnectedServiceName();
}

void CNsSessionFactory::OnReplyEntry(const TNsReplyEntry& entry) {
  char location[kNsLocationSize];
  // An entry that cannot be formatted into a location is skipped.
  if (FormatNsFrontLocation(entry, m_answeringNameServer, location)) {
    RegisterFront(location);
  }
}

void CNsSessionFactory::EndExchange() {
  KillTimer(FACTORY_TIMER_NS_EXCHANGE);
  // The manager learns of the end through the stored channel before the session is disconnected.
  m_nameServerManager->OnDisconnect(m_nameServerChannel);
  m_nameServerChannel = nullptr;
  if (m_nameServerSession != nullptr) {
    m_nameServerSession->Disconnect(0);
  }
  // Only a reply that started switches to fronts; otherwise the mode stays on and the next attempt
  // goes to a name server again.
  if (m_replyParser.HasStarted()) {
    m_nameServerMode.store(false, std::memory_order_release);
  }
}

void CNsSessionFactory::OnNsSessionDisconnected(int /*reason*/) {
  // Clearing the session lets the next reconnect timer start a new name-server attempt.
  m_nameServerSession = nullptr;
  // Its channel goes with the session.
  m_nameServerManager->ResetChannel(m_nameServerChannel);
  m_nameServerChannel = nullptr;
}
