/*
 * Turns channels connected by the connect thread into sessions on the factory's reactor thread.
 * Start creates the connect thread's reactor and asks for an attempt. OnTimer works out how many
 * sessions are missing and hands that count to the front manager, which lives on that reactor. The
 * manager's results come back as events: a ready channel becomes a session or is refused, and a
 * failure schedules the retry timer. Sessions live in a hash map keyed by id that only the
 * factory's thread changes, and its count is mirrored into an atomic. Stop joins the connect
 * thread before the sessions are disconnected.
 */
#include "channelprotocol/APISessionFactory.h"

#include "channelprotocol/APIConnecterManager.h"
#include "channelprotocol/APISessionConnecter.h"
#include "channelprotocol/FactoryEvents.h"
#include "channelprotocol/DisconnectEverySession.h"
#include "channelprotocol/Session.h"
#include "network/Channel.h"

// Members start in declaration order, and m_connectReactor is declared before m_frontManager, so
// the manager is given a reactor that is already constructed.
CAPISessionFactory::CAPISessionFactory(CReactor* reactor, int maxSessions,
                                       CClockSource* connectClock)
    : CEventHandler(reactor),
      m_connectReactor(connectClock),
      m_frontManager(new CAPIConnecterManager(&m_connectReactor, this)),
      m_maxSessions(maxSessions),
      m_connectEnabled(true),
      m_connectThreadStarted(false),
      m_stopped(false),
      m_liveSessions(0) {}

CAPISessionFactory::~CAPISessionFactory() {
  // The connect thread is joined first, so no connect still runs inside the manager when it is
  // deleted.
  Stop();
  delete m_frontManager;
}

void CAPISessionFactory::RegisterConnecter(const char* location) {
  m_frontManager->AppendConnecter(new CAPISessionConnecter(location));
}

void CAPISessionFactory::Start() {
  // Cleared so that the next Stop disconnects the sessions again.
  m_stopped.store(false, std::memory_order_release);
  m_frontManager->Resume();
  // Set before the thread is created: OnTimer's check already passes, and a Stop racing with this
  // Start still joins the thread.
  m_connectThreadStarted.store(true, std::memory_order_release);
  m_connectReactor.Create();
  // The first attempt is asked for on the factory's thread: its timers
  // belong to that thread.
  SendEvent(FACTORY_EVENT_RECONNECT, 0, nullptr);
}

void CAPISessionFactory::Stop() {
  StopConnectThread();
  // The exchange makes the disconnect happen once per Start; a second Stop, such as the
  // destructor's after an explicit one, sends nothing.
  if (!m_stopped.exchange(true, std::memory_order_acq_rel)) {
    // Sessions belong to the factory's thread; when its loop does not run,
    // this is handled here at once.
    SendEvent(FACTORY_EVENT_DISCONNECT_ALL, 0, nullptr);
  }
}

void CAPISessionFactory::StopConnectThread() {
  // Also a thread that was created but has not reached its loop yet: its
  // stop is queued and taken by the loop's first pass.
  if (m_connectThreadStarted.exchange(false, std::memory_order_acq_rel)) {
    // The wait is cut short first, so the stop and join below need not wait for the attempt's
    // time-out.
    InterruptConnects();
    m_connectReactor.Stop(255);
    m_connectReactor.Join();
  }
}

void CAPISessionFactory::DeleteSessions() {
  // The first entry is taken afresh on each pass, because erasing invalidates any iterator kept
  // across the loop.
  while (m_sessionMap.GetCount() > 0) {
    CSession* first = m_sessionMap.begin()->value;
    m_sessionMap.Erase(first->GetSessionID());
    delete first;
  }
  // Publishes 0 once the map is empty.
  CountSessions();
}

void CAPISessionFactory::InterruptConnects() { m_frontManager->Interrupt(); }

void CAPISessionFactory::DisconnectOnStop() { DisconnectAll(0); }

void CAPISessionFactory::DisconnectAll(int reason) {
  DisconnectEverySession(m_sessionMap, reason);
  // Sessions leave the map through OnSessionDisconnected; this recount publishes the final figure
  // whichever way they went.
  CountSessions();
}

CSession* CAPISessionFactory::GetSession(unsigned int sessionId) {
  CSession** session = m_sessionMap.Find(sessionId);
  return session == nullptr ? nullptr : *session;
}

void CAPISessionFactory::EnableConnecter(bool enable) {
  m_connectEnabled.store(enable, std::memory_order_release);
  // Turning connecting off also sends the event; OnTimer then sees the flag off and starts
  // nothing.
  SendEvent(FACTORY_EVENT_RECONNECT, 0, nullptr);
}

void CAPISessionFactory::OnTimer(int timerId) {
  if (timerId != FACTORY_TIMER_RECONNECT) {
    return;
  }
  // Killed first, so a call that comes from an event rather than the timer leaves no pending timer
  // to start a second attempt.
  KillTimer(FACTORY_TIMER_RECONNECT);
  // With maxSessions 3 and 1 live session, missing is 2 and the manager is asked for 2. A map at
  // or above the maximum gives 0 or less, and no attempt is made.
  int missing = m_maxSessions - m_sessionMap.GetCount();
  if (missing > 0 && m_connectEnabled.load(std::memory_order_acquire) &&
      m_connectThreadStarted.load(std::memory_order_acquire)) {
    m_frontManager->Connect(missing);
  }
}

int CAPISessionFactory::HandleEvent(int eventId, unsigned int value, void* pointer) {
  switch (eventId) {
    case FACTORY_EVENT_NOT_CONNECTED:
      if (value == FACTORY_SESSION_LOST) {
        OnTimer(FACTORY_TIMER_RECONNECT);
      } else if (value == FACTORY_ATTEMPT_FAILED) {
        SetTimer(FACTORY_TIMER_RECONNECT, kReconnectIntervalMs);
      }
      break;
    case FACTORY_EVENT_CHANNEL_READY:
      MakeSession(static_cast<CChannel*>(pointer));
      break;
    case FACTORY_EVENT_DISCONNECT_ALL:
      DisconnectOnStop();
      break;
    case FACTORY_EVENT_RECONNECT:
      OnTimer(FACTORY_TIMER_RECONNECT);
      break;
    default:
      break;
  }
  return 0;
}

// Runs on the factory's thread. The session is registered with the reactor before it is put in the
// map.
void CAPISessionFactory::MakeSession(CChannel* channel) {
  CSession* session = CreateSession(channel, false);
  if (session == nullptr) {
    RefuseChannel(channel);
    return;
  }
  m_reactor->RegisterIO(session);
  session->SetCallback(this);
  OnSessionConnected(session);
}

void CAPISessionFactory::RefuseChannel(CChannel* channel) {
  // Fronts forget the channel before it is deleted, so none keeps a pointer to freed memory.
  m_frontManager->ResetChannel(channel);
  channel->Disconnect();
  delete channel;
  SetTimer(FACTORY_TIMER_RECONNECT, kReconnectIntervalMs);
}

void CAPISessionFactory::CountSessions() {
  m_liveSessions.store(m_sessionMap.GetCount(), std::memory_order_release);
}

void CAPISessionFactory::OnSessionConnected(CSession* session) {
  m_sessionMap.Insert(session->GetSessionID(), session);
  CountSessions();
}

void CAPISessionFactory::OnSessionDisconnected(CSession* session, int /*reason*/) {
  m_sessionMap.Erase(session->GetSessionID());
  CountSessions();
  // The map and count are updated before the front manager learns of the lost channel.
  m_frontManager->OnDisconnect(session->GetChannel());
}

// Warnings are ignored at this level.
void CAPISessionFactory::OnSessionWarning(CSession* /*session*/, int /*reason*/, int /*value*/) {}
