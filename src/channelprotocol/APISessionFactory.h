// The session factory of the user API: keeps the fronts, connects to them
// from a connect thread of its own, turns every connected channel into a
// session on the factory's reactor thread, keeps the live sessions by id and
// tries again 5 seconds after an attempt that made too few sessions, at once
// after a session is lost. The concrete factory builds the sessions.
#ifndef QDXC_CHANNELPROTOCOL_APISESSIONFACTORY_H
#define QDXC_CHANNELPROTOCOL_APISESSIONFACTORY_H

#include <atomic>

#include "channelprotocol/SessionCallback.h"
#include "datastruct/HashMap.h"
#include "event/EventHandler.h"
#include "event/SelectReactor.h"

class CAPIConnecterManager;
class CChannel;
class CClockSource;
class CSession;

class CAPISessionFactory : public CEventHandler, public CSessionCallback {
 public:
  // Lives on reactor and wants maxSessions sessions. connectClock: the clock
  // of the connect thread, which seeds the random start of each attempt
  // (null: the wall clock). The connect thread is not started.
  CAPISessionFactory(CReactor* reactor, int maxSessions, CClockSource* connectClock = nullptr);
  // Stops first. A subclass whose sessions or connecter managers call back
  // into its own part must call Stop() in its own destructor.
  ~CAPISessionFactory() override;

  // Adds a front; before Start. A malformed location stops the process.
  void RegisterConnecter(const char* location);
  // Starts the connect thread and asks for the first attempt at once, on the
  // factory's thread.
  virtual void Start();
  // Stops and joins the connect thread (a wait under way is cut short), then
  // disconnects every session with reason 0 on the factory's thread.
  void Stop();
  // Stop's first half: stops and joins the connect thread when it runs.
  void StopConnectThread();
  // Deletes every session of the map without telling anyone and empties the
  // map; only while the factory's thread does not run.
  void DeleteSessions();
  // Disconnects every session; each leaves the map as it goes. On the
  // factory's thread.
  void DisconnectAll(int reason);
  // The newest session with this id, or null.
  CSession* GetSession(unsigned int sessionId);
  // Connecting on or off; with it on, an attempt follows when sessions are
  // missing. Any thread: the factory's thread does the rest.
  void EnableConnecter(bool enable);

  // Timer 100: a new attempt for the missing sessions.
  void OnTimer(int timerId) override;
  // 0x2002 (attempt failed: retry in 5 s; session lost: retry now), 0x2003
  // (a connected channel becomes a session). Returns 0.
  int HandleEvent(int eventId, unsigned int value, void* pointer) override;

  // A new session on the channel, which it takes over; null to refuse it.
  virtual CSession* CreateSession(CChannel* channel, bool fromListener) = 0;
  void OnSessionConnected(CSession* session) override;
  void OnSessionDisconnected(CSession* session, int reason) override;
  void OnSessionWarning(CSession* session, int reason, int value) override;

  // The number of live sessions; any thread.
  int GetSessionCount() const { return m_liveSessions.load(std::memory_order_acquire); }

 protected:
  // Cuts short the connect thread's wait, before it is stopped. Subclasses
  // with connecter managers of their own interrupt them too.
  virtual void InterruptConnects();
  // Stop's work on the factory's thread: the sessions end there. Subclasses
  // end their own sessions first, then call this.
  virtual void DisconnectOnStop();

  CSelectReactor m_connectReactor;
  CAPIConnecterManager* m_frontManager;

 private:
  // A channel for which no session was made: closed and forgotten, and the
  // attempt counts as failed.
  void RefuseChannel(CChannel* channel);
  void MakeSession(CChannel* channel);
  // Publishes the map's count for other threads.
  void CountSessions();

  int m_maxSessions;
  std::atomic<bool> m_connectEnabled;
  std::atomic<bool> m_connectThreadStarted;
  // Stop has disconnected the sessions since the last Start.
  std::atomic<bool> m_stopped;
  // Changed on the factory's thread only.
  CHashMap<unsigned int, CSession*, HashInt> m_sessionMap;
  std::atomic<int> m_liveSessions;
};

#endif
