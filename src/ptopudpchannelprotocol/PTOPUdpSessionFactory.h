// Makes and keeps peer-to-peer UDP sessions. Its fronts (each retried every
// second until its channel exists) and listeners live on a connecter manager,
// a reactor thread of the factory's own; channels come back to the factory's
// reactor as sent events and become sessions there. A concrete factory
// supplies CreateSession.
#ifndef QDXC_PTOPUDPCHANNELPROTOCOL_PTOPUDPSESSIONFACTORY_H
#define QDXC_PTOPUDPCHANNELPROTOCOL_PTOPUDPSESSIONFACTORY_H

#include <atomic>
#include <unordered_map>

#include "datastruct/HashMap.h"
#include "event/EventHandler.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionCallback.h"

class CChannel;
class CClockSource;
class CPTOPUdpConnecterManager;
class CPTOPUdpSession;

// Events of the factory and its connecter manager.
enum TPTOPUdpFactoryEvent {
  // To the factory: a channel is ready (value 1 from a listener, 0 from a
  // front; pointer: the channel). The result identifies the session made
  // from it (0: none, and the channel stays the sender's).
  PTOPUDP_EVENT_CHANNEL_READY = 0x41906,
  // To the manager: check every front (value: the identity of a lost
  // channel, pointer: that channel, or both 0).
  PTOPUDP_EVENT_CHECK_FRONTS = 0x41907,
  // To the manager: a new front (pointer: the connecter).
  PTOPUDP_EVENT_NEW_FRONT = 0x41908,
  // To the manager: a new listener (pointer: the listener).
  PTOPUDP_EVENT_NEW_LISTENER = 0x41909,
};

class CPTOPUdpSessionFactory : public CEventHandler, public CPTOPUdpSessionCallback {
 public:
  // Lives on reactor and wants maxSessions sessions. The connecter manager
  // is built but not started; managerClock (null: the wall clock) is the
  // clock of its timers.
  CPTOPUdpSessionFactory(CReactor* reactor, int maxSessions, CClockSource* managerClock = nullptr);
  // Stop().
  ~CPTOPUdpSessionFactory() override;

  // Starts the connecter manager's thread.
  void Start();
  // Stops and deletes the connecter manager with its fronts and listeners,
  // then disconnects every session with reason 0. Call it where the
  // factory's reactor thread is not running, or on it while no front can
  // be handing over a channel. The factory cannot be started again.
  void Stop();
  // Stops and joins the connecter manager's thread only: no channel is
  // handed over any more, while the manager, its fronts and the sessions
  // stay until Stop. Call it from a thread other than the manager's.
  void StopConnecterThread();

  // A front: a channel is made for the location (through the network
  // factory chain) whenever fewer sessions than wanted exist.
  void RegisterConnecter(const char* location);
  // A listener on a server for the location, when the chain gives one.
  void RegisterListener(const char* location);
  void EnableConnecter(bool enable);
  void EnableListener(bool enable);

  // Disconnects every session (each deletes itself).
  void DisconnectAll(int reason);
  CPTOPUdpSession* GetSession(unsigned int sessionId);

  // PTOPUDP_EVENT_CHANNEL_READY: makes a session for the channel, registers
  // it with this reactor, becomes its callback and announces it.
  int HandleEvent(int eventId, unsigned int value, void* pointer) override;

  // A session for the channel on this factory's reactor, or null; the
  // session takes the channel over, a null result leaves it to the caller.
  virtual CPTOPUdpSession* CreateSession(CChannel* channel, bool fromListener) = 0;
  // Puts the session into the map.
  void OnSessionConnected(CPTOPUdpSession* session) override;
  // Takes the session out of the map and has the fronts checked.
  void OnSessionDisconnected(CPTOPUdpSession* session, int reason) override;
  void OnSessionWarning(CPTOPUdpSession* session, int reason, int value) override;

  // Read by the fronts and listeners on the manager's thread.
  int GetSessionCount() const { return m_sessionCount.load(std::memory_order_acquire); }
  int GetMaxSessions() const { return m_maxSessions; }
  bool IsConnecterEnabled() const { return m_connecterEnabled.load(std::memory_order_acquire); }
  bool IsListenerEnabled() const { return m_listenerEnabled.load(std::memory_order_acquire); }
  // Whether fronts and listeners may ask for a session now.
  bool WantsSession() const { return GetSessionCount() < m_maxSessions; }

  CPTOPUdpConnecterManager* GetConnecterManager() const { return m_manager; }

 private:
  void UpdateSessionCount();
  unsigned int NextIdentity();

  CPTOPUdpConnecterManager* m_manager;
  bool m_managerStarted;
  const int m_maxSessions;
  std::atomic<bool> m_connecterEnabled;
  std::atomic<bool> m_listenerEnabled;
  CHashMap<unsigned int, CPTOPUdpSession*, HashInt> m_sessions;
  std::atomic<int> m_sessionCount;
  // The identity of the channel under each session: a number never reused
  // for another channel, so a channel made later at the same address is not
  // taken for a lost one.
  std::unordered_map<const CPTOPUdpSession*, unsigned int> m_identities;
  unsigned int m_lastIdentity;
};

#endif
