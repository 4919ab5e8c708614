// The fronts of a session factory and the connection attempts to them. It
// lives on the factory's connect thread: one attempt is one event there,
// which connects to the fronts reached directly and then, when that did not
// give enough sessions, to those behind a proxy. Each pass starts at a random
// front, starts all its connects at once, waits for the first to end and
// hands the connected channels to the factory's thread in ascending
// descriptor order until enough are made.
#ifndef QDXC_CHANNELPROTOCOL_APICONNECTERMANAGER_H
#define QDXC_CHANNELPROTOCOL_APICONNECTERMANAGER_H

#include <atomic>
#include <vector>

#include "event/EventHandler.h"

class CAPISessionConnecter;
class CConnectPass;
class CChannel;
class CServiceName;

class CAPIConnecterManager : public CEventHandler {
 public:
  // How long one pass waits for its connects.
  static const int kConnectWaitMs = 5000;

  // Lives on connectReactor; reports to factory.
  CAPIConnecterManager(CReactor* connectReactor, CEventHandler* factory);
  ~CAPIConnecterManager() override;

  // Takes ownership. Fronts are added before the connect thread starts, or
  // on the factory's thread while no attempt is under way.
  void AppendConnecter(CAPISessionConnecter* front);
  // Asks the connect thread for one attempt that wants count sessions.
  void Connect(int count);
  // Event 0x2001: one attempt; sends 0x2002 with 0 to the factory when it
  // made fewer sessions than wanted.
  int HandleEvent(int eventId, unsigned int value, void* pointer) override;

  // The direct pass, then the proxied pass with what is still wanted; true
  // when count channels were handed over.
  bool Connect_Server(unsigned int count);
  // One pass over the fronts of one kind; remaining is lowered by every
  // channel handed over; true when it reached 0.
  bool Connect_Server(unsigned int& remaining, bool proxied);
  // Starts a non-blocking connect for location; the socket or -1.
  int Try_Connect(CServiceName* location);

  // Every front connected through channel forgets it; then the factory is
  // told (event 0x2002 with 1) that a session is lost.
  void OnDisconnect(CChannel* channel);
  // Every front connected through channel forgets it; nothing is reported.
  void ResetChannel(CChannel* channel);
  // Deletes every front. Only while no attempt is under way.
  void Clear_Connecters();
  // The location of the first front, in registration order, that has a
  // channel; null when none has.
  CServiceName* GetConnectedServiceName();
  int GetConnecterCount() const { return static_cast<int>(m_fronts.size()); }

  // Ends the wait of a pass under way, and of every later pass, at once,
  // with nothing connected; attempts then report nothing. For stopping the
  // connect thread. Any thread.
  void Interrupt();
  // Undoes Interrupt, before the connect thread starts again.
  void Resume();

 private:
  // Starts the connects of one pass, from a random front on.
  void StartConnects(CConnectPass& pass, bool proxied);
  // Hands the pass's connected channels to the factory while some are
  // still wanted.
  void HandOver(CConnectPass& pass, unsigned int& remaining);

  CEventHandler* m_factory;
  std::vector<CAPISessionConnecter*> m_fronts;
  int m_wakeDescriptor;
  std::atomic<bool> m_interrupted;
};

#endif
