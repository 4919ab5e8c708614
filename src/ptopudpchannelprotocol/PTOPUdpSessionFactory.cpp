/*
 * Builds and tracks peer-to-peer UDP sessions on the factory's reactor, while a connecter manager
 * on a thread of its own runs the fronts and listeners that make channels. The factory posts new
 * fronts, new listeners and front checks to the manager. Channels come back as
 * PTOPUDP_EVENT_CHANNEL_READY, and HandleEvent turns each into a session with a fresh identity.
 * The session callbacks keep the session map, the identity map and the atomic count in step. A
 * lost session posts a front check carrying the identity of its channel.
 */
#include "ptopudpchannelprotocol/PTOPUdpSessionFactory.h"

#include "event/Reactor.h"
#include "network/NetworkFactory.h"
#include "network/ServerBase.h"
#include "network/ServiceName.h"
#include "ptopudpchannelprotocol/PTOPUdpConnecterManager.h"
#include "ptopudpchannelprotocol/PTOPUdpSession.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionConnecter.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionListener.h"

CPTOPUdpSessionFactory::CPTOPUdpSessionFactory(CReactor* reactor, int maxSessions,
                                               CClockSource* managerClock)
    : CEventHandler(reactor),
      m_manager(new CPTOPUdpConnecterManager(this, managerClock)),
      m_managerStarted(false),
      m_maxSessions(maxSessions),
      m_connecterEnabled(true),
      m_listenerEnabled(true),
      m_sessionCount(0),
      m_lastIdentity(0) {
  // The first front check is posted rather than run, so it is handled on the manager's side.
  m_manager->PostEvent(nullptr, PTOPUDP_EVENT_CHECK_FRONTS, 0, nullptr);
}

CPTOPUdpSessionFactory::~CPTOPUdpSessionFactory() {
  // The manager goes first, so no channel can be handed over while the remaining entries are
  // cleared.
  Stop();
  m_sessions.Clear();
}

void CPTOPUdpSessionFactory::Start() {
  if (m_manager != nullptr && !m_managerStarted) {
    // A failed Create leaves the flag false: StopConnecterThread then joins nothing, and Start may
    // try again.
    m_managerStarted = m_manager->Create();
  }
}

void CPTOPUdpSessionFactory::Stop() {
  if (m_manager != nullptr) {
    // The thread is stopped and joined before the delete, so it no longer touches fronts or
    // listeners being freed. With m_manager null afterwards, Start, the Register calls and
    // EnableConnecter do nothing.
    StopConnecterThread();
    delete m_manager;
    m_manager = nullptr;
  }
  // Runs after the manager is gone, so OnSessionDisconnected posts no front checks here.
  DisconnectAll(0);
}

void CPTOPUdpSessionFactory::StopConnecterThread() {
  if (m_manager != nullptr && m_managerStarted) {
    // The flag is reset after Join, so a second call does nothing.
    m_manager->Stop(0);
    m_manager->Join();
    m_managerStarted = false;
  }
}

void CPTOPUdpSessionFactory::RegisterConnecter(const char* location) {
  if (m_manager == nullptr) {
    return;
  }
  // The connecter reaches the manager through a posted event, so it is added on the manager's
  // thread.
  m_manager->Post(PTOPUDP_EVENT_NEW_FRONT, new CPTOPUdpSessionConnecter(m_manager, this, location));
}

void CPTOPUdpSessionFactory::RegisterListener(const char* location) {
  if (m_manager == nullptr) {
    return;
  }
  CServiceName* name = new CServiceName(location);
  CServerBase* server = CNetworkFactory::GetInstance()->CreateServer(name);
  if (server == nullptr) {
    // With no server made, the name has no owner and is deleted here.
    delete name;
    return;
  }
  m_manager->Post(PTOPUDP_EVENT_NEW_LISTENER,
                  new CPTOPUdpSessionListener(m_manager, this, server, name));
}

void CPTOPUdpSessionFactory::EnableConnecter(bool enable) {
  // The release store pairs with the acquire load in IsConnecterEnabled. The posted check lets
  // re-enabling take effect without waiting for a session loss.
  m_connecterEnabled.store(enable, std::memory_order_release);
  if (m_manager != nullptr) {
    m_manager->PostEvent(nullptr, PTOPUDP_EVENT_CHECK_FRONTS, 0, nullptr);
  }
}

void CPTOPUdpSessionFactory::EnableListener(bool enable) {
  // No check is posted: a listener reads the flag for each channel it accepts.
  m_listenerEnabled.store(enable, std::memory_order_release);
}

void CPTOPUdpSessionFactory::DisconnectAll(int reason) {
  // The loop restarts from begin() each time, because Disconnect normally erases the entry through
  // OnSessionDisconnected.
  while (m_sessions.GetCount() > 0) {
    const unsigned int id = m_sessions.begin()->key;
    CPTOPUdpSession* session = m_sessions.begin()->value;
    session->Disconnect(reason);
    // A subclass that did not pass the loss on leaves the entry: drop it.
    CPTOPUdpSession** left = m_sessions.Find(id);
    // The pointer is compared as well, so a different session now under the same ID is kept.
    if (left != nullptr && *left == session) {
      m_sessions.Erase(id);
      m_identities.erase(session);
      UpdateSessionCount();
    }
  }
}

CPTOPUdpSession* CPTOPUdpSessionFactory::GetSession(unsigned int sessionId) {
  CPTOPUdpSession** found = m_sessions.Find(sessionId);
  return found == nullptr ? nullptr : *found;
}

unsigned int CPTOPUdpSessionFactory::NextIdentity() {
  // Skips 0, which means "no session" in results and front checks. For example, 0xFFFFFFFF wraps
  // to 0 and becomes 1.
  if (++m_lastIdentity == 0) {
    ++m_lastIdentity;
  }
  return m_lastIdentity;
}

int CPTOPUdpSessionFactory::HandleEvent(int eventId, unsigned int value, void* pointer) {
  if (eventId != PTOPUDP_EVENT_CHANNEL_READY) {
    // Any other event is ignored.
    return 0;
  }
  CPTOPUdpSession* session = CreateSession(static_cast<CChannel*>(pointer), value != 0);
  if (session == nullptr) {
    // Returning 0 leaves the channel with its sender; a listener then refuses it.
    return 0;
  }
  const unsigned int identity = NextIdentity();
  // Keyed by the session pointer, not its ID, until OnSessionDisconnected takes it out.
  m_identities[session] = identity;
  m_reactor->RegisterIO(session);
  session->SetCallback(this);
  OnSessionConnected(session);
  // An identity above INT_MAX comes back negative but is still nonzero, which the listener counts
  // as success.
  return static_cast<int>(identity);
}

void CPTOPUdpSessionFactory::UpdateSessionCount() {
  // The count is mirrored into an atomic so the manager's thread can read it without touching the
  // hash map.
  m_sessionCount.store(m_sessions.GetCount(), std::memory_order_release);
}

void CPTOPUdpSessionFactory::OnSessionConnected(CPTOPUdpSession* session) {
  m_sessions.Insert(session->GetSessionID(), session);
  UpdateSessionCount();
}

void CPTOPUdpSessionFactory::OnSessionDisconnected(CPTOPUdpSession* session, int /*reason*/) {
  m_sessions.Erase(session->GetSessionID());
  UpdateSessionCount();
  // Stays 0 when the session has no recorded identity.
  unsigned int identity = 0;
  auto found = m_identities.find(session);
  if (found != m_identities.end()) {
    identity = found->second;
    m_identities.erase(found);
  }
  if (m_manager != nullptr) {
    // Skipped once Stop has deleted the manager.
    m_manager->PostEvent(nullptr, PTOPUDP_EVENT_CHECK_FRONTS, identity, session->GetChannel());
  }
}

void CPTOPUdpSessionFactory::OnSessionWarning(CPTOPUdpSession* /*session*/, int /*reason*/,
                                              int /*value*/) {}
