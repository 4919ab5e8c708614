// The general-purpose session factory: connects to fronts arranged in
// priority groups, one blocking connect at a time on a connect thread of its
// own, accepts sessions from listeners, keeps the sessions by id and, after
// a cycle that fell short or a lost session, tries again 5 seconds later.
// The concrete factory builds the sessions.
#ifndef QDXC_CHANNELPROTOCOL_SESSIONFACTORY_H
#define QDXC_CHANNELPROTOCOL_SESSIONFACTORY_H

#include <atomic>
#include <list>
#include <map>
#include <string>

#include "channelprotocol/SessionCallback.h"
#include "datastruct/HashMap.h"
#include "event/EventHandler.h"
#include "event/SelectReactor.h"

class CChannel;
class CClockSource;
class CConnecterManager;
class CSession;
class CSessionListener;

class CSessionFactory : public CEventHandler, public CSessionCallback {
 public:
  // Lives on reactor and wants maxSessions sessions; the connect thread is
  // not started. Seeds the C library's random generator with the time in
  // milliseconds of seedClock (null: the wall clock).
  CSessionFactory(CReactor* reactor, int maxSessions, CClockSource* seedClock = nullptr);
  // Stops first. A subclass whose sessions call back into its own part must
  // call Stop() in its own destructor.
  ~CSessionFactory() override;

  // Adds a front to group priority (ascending priority is the connect
  // order); mark goes to CreateSession with its channels. Before Start. A
  // malformed location stops the process.
  void RegisterConnecter(const char* location, unsigned int priority, unsigned int mark);
  // Listens on location; each accepted channel is offered to CreateSession
  // with mark. Nothing happens when no server results. On the factory's
  // thread, or before its loop runs.
  void RegisterListener(const char* location, unsigned int mark);
  // Connects on the calling thread, blocking, and makes the session (mark 0)
  // on the factory's thread; null when the connect or CreateSession failed.
  // Neither the wanted number nor the flags count.
  CSession* RegisterSyncConnecter(const char* location);
  // The two-location form: no transport offers a channel through a
  // separately named proxy, so it gives null.
  CSession* RegisterSyncConnecter(const char* location, const char* secondLocation);

  // Starts the connect thread; the first cycle starts on the factory's
  // thread.
  virtual void Start();
  // Stops and joins the connect thread (a connect under way is finished
  // first), then ends every session with reason 0 on the factory's thread.
  // Not on the factory's own thread.
  void Stop();
  // Ends every session; each leaves the map as it goes. Factory's thread.
  void DisconnectAll(int reason);
  CSession* GetSession(unsigned int sessionId);
  // The number of live sessions; any thread.
  int GetSessionCount() const { return m_liveSessions.load(std::memory_order_acquire); }

  // Connecting on or off; with it on, a cycle follows when sessions are
  // missing. Any thread.
  void EnableConnecter(bool enable);
  void EnableListener(bool enable) { m_listenEnabled.store(enable); }
  // Whether each cycle first rotates every group by a random count.
  void SetConnectMode(bool random) { m_randomOrder.store(random); }

  // Timer 100: a cycle when sessions are missing and none is under way.
  void OnTimer(int timerId) override;
  // 0x41901 accepted channel, 0x41902 a connect's result, 0x41904 retry in
  // 5 seconds. Returns 0.
  int HandleEvent(int eventId, unsigned int value, void* pointer) override;

  // A new session on the channel, which it takes over; null to refuse it
  // (the factory then closes the channel).
  virtual CSession* CreateSession(CChannel* channel, unsigned int mark) = 0;
  // Reports "Session 0x%08x Connected, IP=%s" and keeps the session.
  void OnSessionConnected(CSession* session) override;
  // Reports "Session 0x%08x Disconnected, reason = [0x%08x], IP=%s", drops
  // the session and lets its front be connected again.
  void OnSessionDisconnected(CSession* session, int reason) override;
  void OnSessionWarning(CSession* session, int reason, int value) override;

  CConnecterManager* GetConnecterManager() const { return m_connecterManager; }

 protected:
  // Makes the session of a channel: registered on this factory's reactor
  // with this factory as its callback. Null when CreateSession refused it,
  // in which case the channel has been closed and deleted.
  CSession* OnChannelCreated(CChannel* channel, unsigned int mark);

  CSelectReactor m_connectReactor;

 private:
  void StartCycleIfMissing();
  void OnConnectResult(unsigned int mark, CChannel* channel);
  void OnAccepted(unsigned int mark, CChannel* channel);
  static void CloseChannel(CChannel* channel);
  // Publishes the map's count for other threads.
  void CountSessions();

  std::list<CSessionListener*> m_listeners;
  CConnecterManager* m_connecterManager;
  int m_maxSessions;
  std::atomic<bool> m_randomOrder;
  std::atomic<bool> m_connectEnabled;
  std::atomic<bool> m_listenEnabled;
  // Changed on the factory's thread only.
  CHashMap<unsigned int, CSession*, HashInt> m_sessionMap;
  std::atomic<int> m_liveSessions;
  // Each live session's peer, for the text of its end.
  std::map<unsigned int, std::string> m_remoteNames;
  std::atomic<bool> m_connectThreadStarted;
};

#endif
