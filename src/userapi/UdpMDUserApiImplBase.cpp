/*
 * Runs the UDP market-data receiver. Calls from other threads post events, and HandleEvent runs
 * their work on the receiver's reactor thread. A session made by CreateSession becomes current in
 * OnSessionConnected. The login timer resends the login until a login answer sets m_loggedIn.
 * HandlePackage turns records into callbacks on the registered API object. m_session, m_loggedIn
 * and m_tradingSessionId are touched only from that thread's handlers.
 */
#include "userapi/UdpMDUserApiImplBase.h"

#include <cstring>

#include "dictionary/QdxData.h"
#include "event/SelectReactor.h"
#include "network/Channel.h"
#include "udpmarketdata/UdpMDPackage.h"
#include "udpmarketdata/UdpMDSession.h"
#include "userapi/VorelQdxcUserApiImplBase.h"

// The login timer set here lives until the destructor kills it; OnTimer decides on each tick
// whether a login is due.
CUdpMDUserApiImplBase::CUdpMDUserApiImplBase(CSelectReactor* reactor, CClockSource* connectClock)
    : CPTOPUdpSessionFactory(reactor, 1, connectClock),
      m_loginPackage(CUdpMDPackage::CreatePackage(0)),
      m_loggedIn(false),
      m_tradingSessionId(0),
      m_session(nullptr),
      m_selectReactor(reactor),
      m_api(nullptr),
      m_started(false) {
  // The reactor's thread is not running yet.
  SetTimer(kLoginTimer, kLoginIntervalMs);
}

CUdpMDUserApiImplBase::~CUdpMDUserApiImplBase() {
  // Here, not in the base: the sessions' ends still reach this class.
  Stop();
  KillTimer(kLoginTimer);
  // Released last: SendLogin writes from this package, and neither the timer nor a session can
  // call it any more.
  m_loginPackage->Release();
}

void CUdpMDUserApiImplBase::Init() {
  // exchange makes only the first Init create the reactor's thread and start the factory; later
  // calls return at once.
  if (m_started.exchange(true)) {
    return;
  }
  m_selectReactor->Create();
  Start();
}

// Without Init, the reactor is never asked to join, and the result is false.
bool CUdpMDUserApiImplBase::Join() { return m_started.load() && m_selectReactor->Join(); }

void CUdpMDUserApiImplBase::Release() {
  // Kept in a local because the member is gone after delete this. The receiver is deleted before
  // its reactor, so its destructor still runs with the reactor alive.
  CSelectReactor* reactor = m_selectReactor;
  if (m_started.load()) {
    // The connecter manager first: while the reactor's loop runs, a channel
    // it hands over becomes a session on the reactor's thread, never on the
    // manager's own.
    StopConnecterThread();
    reactor->Stop(255);
    reactor->Join();
  }
  delete this;
  delete reactor;
}

void CUdpMDUserApiImplBase::RegQdxcTcpUserApiImpl(CVorelQdxcUserApiImplBase* api) {
  // The release store pairs with the acquire loads in the record handlers, so they see a fully
  // set-up API object.
  m_api.store(api, std::memory_order_release);
}

void CUdpMDUserApiImplBase::RegisterFront(const char* location) {
  {
    // Fronts may be registered and read from different threads; GetFronts copies the list under
    // the same mutex.
    std::lock_guard<std::mutex> guard(m_frontsMutex);
    m_fronts.emplace_back(location);
  }
  RegisterConnecter(location);
}

std::vector<std::string> CUdpMDUserApiImplBase::GetFronts() {
  std::lock_guard<std::mutex> guard(m_frontsMutex);
  return m_fronts;
}

// ---- work handed to the receiver's thread ----

void CUdpMDUserApiImplBase::ReqUdpUserLogin(int sessionId) {
  // The id travels as the unsigned event parameter, and HandleEvent casts it back, so an id such
  // as -1 arrives unchanged.
  PostEvent(EVENT_UDP_USER_LOGIN, static_cast<unsigned int>(sessionId), nullptr);
}

void CUdpMDUserApiImplBase::forceSessionDisconnected() {
  PostEvent(EVENT_FORCE_DISCONNECT, 0, nullptr);
}

int CUdpMDUserApiImplBase::HandleEvent(int eventId, unsigned int param, void* pointer) {
  switch (eventId) {
    case EVENT_UDP_USER_LOGIN:
      TakeUdpUserLogin(static_cast<int>(param));
      return 0;
    case EVENT_FORCE_DISCONNECT:
      ForceDisconnect();
      return 0;
    default:
      return CPTOPUdpSessionFactory::HandleEvent(eventId, param, pointer);
  }
}

void CUdpMDUserApiImplBase::TakeUdpUserLogin(int sessionId) {
  m_tradingSessionId = sessionId;
  // Sent once even for SessionID 0, which the timer never repeats.
  SendLogin();
}

void CUdpMDUserApiImplBase::ForceDisconnect() {
  if (m_session == nullptr) {
    return;
  }
  // With the id at 0, the timer sends no login on the next session until ReqUdpUserLogin gives a
  // new id.
  m_tradingSessionId = 0;
  // The session closes its socket, reaches OnSessionDisconnected (so the
  // connecter opens a new channel) and deletes itself: no datagram of the
  // old association is read any more.
  m_session->Disconnect(kForcedDisconnectReason);
}

void CUdpMDUserApiImplBase::SendLogin() {
  // The datagram is rebuilt on each call, so it carries the current id. A non-positive length
  // writes nothing.
  const int length = m_loginPackage->makeUserLogin(static_cast<unsigned int>(m_tradingSessionId));
  if (m_session != nullptr && length > 0) {
    m_session->GetChannel()->Write(length, m_loginPackage->Address());
  }
}

void CUdpMDUserApiImplBase::OnTimer(int timerId) {
  // For example, after a reconnect m_loggedIn is false while the id is still set, so every tick
  // resends the login until an answer arrives.
  if (timerId == kLoginTimer && !m_loggedIn && m_session != nullptr && m_tradingSessionId != 0) {
    SendLogin();
  }
}

// ---- sessions ----

CPTOPUdpSession* CUdpMDUserApiImplBase::CreateSession(CChannel* channel, bool /*fromListener*/) {
  CUdpMDSession* session = new CUdpMDSession(m_reactor, channel);
  session->RegisterPackageHandler(this);
  session->EnableHeartbeat(false);
  return session;
}

void CUdpMDUserApiImplBase::OnSessionConnected(CPTOPUdpSession* session) {
  CPTOPUdpSessionFactory::OnSessionConnected(session);
  m_session = static_cast<CUdpMDSession*>(session);
}

void CUdpMDUserApiImplBase::OnSessionDisconnected(CPTOPUdpSession* session, int reason) {
  CPTOPUdpSessionFactory::OnSessionDisconnected(session, reason);
  // Cleared for any session's end; the current session is forgotten only when it is the one that
  // ended, so an older session's late end leaves a newer one current.
  m_loggedIn = false;
  if (session == m_session) {
    m_session = nullptr;
  }
}

// ---- records ----

int CUdpMDUserApiImplBase::HandlePackage(CUdpMDPackage* package, CUdpMDSession* /*session*/) {
  // Before an API object is registered, login answers are dropped too, so m_loggedIn stays false
  // and the timer keeps resending.
  if (m_api.load(std::memory_order_acquire) == nullptr) {
    return 0;
  }
  switch (package->GetTID()) {
    case UDPMD_TID_DEPTH_MARKET_DATA:
      OnIntlRtnDepthMarketData(package, 0);
      break;
    case UDPMD_TID_LOGIN_RSP:
      m_loggedIn = true;
      break;
    case UDPMD_TID_FOR_QUOTE_RSP:
      OnIntlRtnForQuoteRsp(package);
      break;
    default:
      break;
  }
  return 0;
}

void CUdpMDUserApiImplBase::OnIntlRtnDepthMarketData(CUdpMDPackage* package,
                                                     unsigned short /*series*/) {
  CQDXDepthMarketDataField field;
  // Zeroed so that members the package leaves unset reach the callback as zero.
  memset(&field, 0, sizeof field);
  unsigned int number = 0;
  package->getMarketData(number, &field);
  m_api.load(std::memory_order_acquire)->DeliverReceivedDepthMarketData(&field);
}

void CUdpMDUserApiImplBase::OnIntlRtnForQuoteRsp(CUdpMDPackage* package) {
  CQDXForQuoteRspField field;
  memset(&field, 0, sizeof field);
  package->getForQuoteRsp(&field);
  m_api.load(std::memory_order_acquire)->DeliverReceivedForQuoteRsp(&field);
}
