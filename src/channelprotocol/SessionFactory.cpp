/*
 * Keeps a set of sessions alive for its reactor thread. The connecter manager connects fronts on
 * the separate connect reactor and sends the results back as events, and listeners report accepted
 * channels. Both paths end in OnChannelCreated, which asks the subclass for a session and records
 * it by id. Changes to the session map run on the factory's thread; other threads reach that
 * thread through SendEvent tasks, and the live count is published atomically after each change. A
 * lost session or a cycle that falls short sets the retry timer, and when it fires the next cycle
 * starts if sessions are missing.
 */
#include "channelprotocol/SessionFactory.h"

#include <cstdlib>

#include "channelprotocol/ConnecterManager.h"
#include "channelprotocol/DisconnectEverySession.h"
#include "channelprotocol/Session.h"
#include "channelprotocol/SessionConnecter.h"
#include "channelprotocol/SessionFactoryEvents.h"
#include "channelprotocol/SessionListener.h"
#include "event/ClockSource.h"
#include "network/Channel.h"
#include "network/NetworkFactory.h"
#include "network/ServerBase.h"
#include "network/ServiceName.h"
#include "utility/EventMonitor.h"

namespace {

// A channel connected on another thread, made into a session on the
// factory's thread.
struct TSyncSession {
  // This record lives on the caller's stack; SendEvent handles the task synchronously, so it
  // returns only after the task has filled in session.
  CChannel* channel;
  CSession* session;
};

}  // namespace

CSessionFactory::CSessionFactory(CReactor* reactor, int maxSessions, CClockSource* seedClock)
    : CEventHandler(reactor),
      m_connectReactor(),
      m_connecterManager(new CConnecterManager(&m_connectReactor, this)),
      m_maxSessions(maxSessions),
      m_randomOrder(true),
      m_connectEnabled(true),
      m_listenEnabled(true),
      m_liveSessions(0),
      m_connectThreadStarted(false) {
  struct timeval now;
  (seedClock != nullptr ? seedClock : CClockSource::System())->Now(&now);
  // The seed is the seconds times 1000 plus the milliseconds part: 10 s and 250000 µs give 10250.
  // The cast keeps the low 32 bits.
  srand(static_cast<unsigned int>(now.tv_sec * 1000 + now.tv_usec / 1000));
}

CSessionFactory::~CSessionFactory() {
  // Stop joins the connect thread before the manager that the thread drives is deleted.
  Stop();
  for (CSessionListener* listener : m_listeners) {
    delete listener;
  }
  delete m_connecterManager;
}

void CSessionFactory::RegisterConnecter(const char* location, unsigned int priority,
                                        unsigned int mark) {
  m_connecterManager->AppendConnecter(new CSessionConnecter(location, mark), priority);
}

void CSessionFactory::RegisterListener(const char* location, unsigned int mark) {
  CServiceName* name = new CServiceName(location);
  CServerBase* server = CNetworkFactory::GetInstance()->CreateServer(name);
  if (server == nullptr) {
    // When no server results, the name is freed here; otherwise it is handed to the listener.
    delete name;
    return;
  }
  CSessionListener* listener = new CSessionListener(m_reactor, this, server, mark, name);
  m_reactor->RegisterIO(listener);
  m_listeners.push_back(listener);
}

CSession* CSessionFactory::RegisterSyncConnecter(const char* location) {
  CServiceName name(location);
  CChannel* channel = CNetworkFactory::GetInstance()->CreateChannel(&name);
  if (channel == nullptr) {
    return nullptr;
  }
  // The session belongs to the factory's thread.
  TSyncSession made{channel, nullptr};
  SendEvent(SESSION_FACTORY_EVENT_TASK, SESSION_FACTORY_TASK_MAKE_SESSION, &made);
  return made.session;
}

CSession* CSessionFactory::RegisterSyncConnecter(const char* location,
                                                 const char* secondLocation) {
  CServiceName name(location);
  CServiceName second(secondLocation);
  CChannel* channel = CNetworkFactory::GetInstance()->CreateChannel(&name, &second);
  if (channel == nullptr) {
    return nullptr;
  }
  TSyncSession made{channel, nullptr};
  SendEvent(SESSION_FACTORY_EVENT_TASK, SESSION_FACTORY_TASK_MAKE_SESSION, &made);
  return made.session;
}

void CSessionFactory::Start() {
  // The flag is set before the task is sent, so StartCycleIfMissing sees the connect thread as
  // started.
  m_connectThreadStarted.store(true);
  m_connectReactor.Create();
  // Timer 100 belongs to the factory's thread.
  SendEvent(SESSION_FACTORY_EVENT_TASK, SESSION_FACTORY_TASK_CONNECT, nullptr);
}

void CSessionFactory::Stop() {
  // The exchange makes a second Stop skip the join while it still disconnects the sessions.
  if (m_connectThreadStarted.exchange(false)) {
    m_connectReactor.Stop(0);
    m_connectReactor.Join();
  }
  SendEvent(SESSION_FACTORY_EVENT_TASK, SESSION_FACTORY_TASK_DISCONNECT_ALL, nullptr);
}

void CSessionFactory::DisconnectAll(int reason) {
  DisconnectEverySession(m_sessionMap, reason);
  CountSessions();
}

CSession* CSessionFactory::GetSession(unsigned int sessionId) {
  CSession** session = m_sessionMap.Find(sessionId);
  return session == nullptr ? nullptr : *session;
}

void CSessionFactory::EnableConnecter(bool enable) {
  m_connectEnabled.store(enable);
  SendEvent(SESSION_FACTORY_EVENT_TASK, SESSION_FACTORY_TASK_CONNECT, nullptr);
}

void CSessionFactory::OnTimer(int timerId) {
  if (timerId != SESSION_FACTORY_TIMER_RETRY) {
    return;
  }
  // Killing the timer makes it fire once; the next retry event sets it again.
  KillTimer(SESSION_FACTORY_TIMER_RETRY);
  StartCycleIfMissing();
}

// For example, with maxSessions 2 and one session, a cycle starts only if connecting is on, the
// connect thread runs and no cycle is under way.
void CSessionFactory::StartCycleIfMissing() {
  // Without the connect thread a posted connect would wait for ever.
  if (m_sessionMap.GetCount() < m_maxSessions && m_connectEnabled.load() &&
      m_connectThreadStarted.load() && !m_connecterManager->IsConnecting()) {
    m_connecterManager->Connect(m_randomOrder.load());
  }
}

int CSessionFactory::HandleEvent(int eventId, unsigned int value, void* pointer) {
  switch (eventId) {
    case SESSION_FACTORY_EVENT_CONNECTED:
      OnConnectResult(value, static_cast<CChannel*>(pointer));
      break;
    case SESSION_FACTORY_EVENT_RETRY:
      SetTimer(SESSION_FACTORY_TIMER_RETRY, kSessionFactoryRetryMs);
      break;
    case SESSION_FACTORY_EVENT_ACCEPTED:
      OnAccepted(value, static_cast<CChannel*>(pointer));
      break;
    case SESSION_FACTORY_EVENT_TASK:
      if (value == SESSION_FACTORY_TASK_CONNECT) {
        // Runs the timer's check at once on the factory's thread.
        OnTimer(SESSION_FACTORY_TIMER_RETRY);
      } else if (value == SESSION_FACTORY_TASK_DISCONNECT_ALL) {
        // A cycle whose connect event died with the connect thread is over.
        m_connecterManager->CancelConnect();
        DisconnectAll(0);
      } else if (value == SESSION_FACTORY_TASK_MAKE_SESSION) {
        TSyncSession* made = static_cast<TSyncSession*>(pointer);
        // A sync channel takes the same path as the other channels, with mark 0.
        made->session = OnChannelCreated(made->channel, 0);
      }
      break;
    default:
      break;
  }
  return 0;
}

void CSessionFactory::OnConnectResult(unsigned int mark, CChannel* channel) {
  // A failed attempt gives a null channel, which only decides whether the cycle goes on.
  if (channel != nullptr) {
    m_connecterManager->OnConnected(channel);
    OnChannelCreated(channel, mark);
  }
  if (m_sessionMap.GetCount() < m_maxSessions && m_connectEnabled.load()) {
    // The cycle moves on to the next front while sessions are still missing; otherwise it ends.
    m_connecterManager->ConnectNext();
  } else {
    m_connecterManager->CancelConnect();
  }
}

void CSessionFactory::OnAccepted(unsigned int mark, CChannel* channel) {
  // One more than wanted is still taken.
  if (m_sessionMap.GetCount() <= m_maxSessions && m_listenEnabled.load()) {
    OnChannelCreated(channel, mark);
  } else {
    // Over the limit, or with listening off, the accepted channel is closed at once.
    CloseChannel(channel);
  }
}

void CSessionFactory::CloseChannel(CChannel* channel) {
  // The channel is disconnected before it is deleted, as in the session's own destructor.
  channel->Disconnect();
  delete channel;
}

CSession* CSessionFactory::OnChannelCreated(CChannel* channel, unsigned int mark) {
  CSession* session = CreateSession(channel, mark);
  if (session == nullptr) {
    // Nobody took the channel: its front may be connected again.
    m_connecterManager->ResetChannel(channel);
    CloseChannel(channel);
    return nullptr;
  }
  // The session is registered and given this factory as its callback before it is recorded, so a
  // later loss reaches OnSessionDisconnected here.
  m_reactor->RegisterIO(session);
  session->SetCallback(this);
  OnSessionConnected(session);
  return session;
}

void CSessionFactory::CountSessions() {
  // The release store pairs with the acquire load in GetSessionCount.
  m_liveSessions.store(m_sessionMap.GetCount(), std::memory_order_release);
}

void CSessionFactory::OnSessionConnected(CSession* session) {
  const char* remote = session->GetChannel()->GetRemoteName();
  stdEventMonitor.report(5, "Connect", "Session 0x%08x Connected, IP=%s", session->GetSessionID(),
                         remote);
  // The channel is closed by the time the session is lost.
  m_remoteNames[session->GetSessionID()] = remote;
  m_sessionMap.Insert(session->GetSessionID(), session);
  CountSessions();
}

void CSessionFactory::OnSessionDisconnected(CSession* session, int reason) {
  auto remote = m_remoteNames.find(session->GetSessionID());
  stdEventMonitor.report(5, "Connect", "Session 0x%08x Disconnected, reason = [0x%08x], IP=%s",
                         session->GetSessionID(), static_cast<unsigned int>(reason),
                         remote != m_remoteNames.end() ? remote->second.c_str() : "");
  if (remote != m_remoteNames.end()) {
    m_remoteNames.erase(remote);
  }
  // Erasing the session here lets DisconnectEverySession move on to the next session.
  m_sessionMap.Erase(session->GetSessionID());
  CountSessions();
  m_connecterManager->OnDiscconnected(session->GetChannel());
}

void CSessionFactory::OnSessionWarning(CSession* /*session*/, int /*reason*/, int /*value*/) {}
