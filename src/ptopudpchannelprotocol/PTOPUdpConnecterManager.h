// The reactor thread of a peer-to-peer UDP session factory: it holds the
// factory's fronts and listeners and serves the factory's events addressed to
// the manager itself (new front, new listener, check every front).
#ifndef QDXC_PTOPUDPCHANNELPROTOCOL_PTOPUDPCONNECTERMANAGER_H
#define QDXC_PTOPUDPCHANNELPROTOCOL_PTOPUDPCONNECTERMANAGER_H

#include <vector>

#include "event/Mutex.h"
#include "event/SelectReactor.h"

class CChannel;
class CEventHandler;
class CPTOPUdpSessionConnecter;
class CPTOPUdpSessionFactory;
class CPTOPUdpSessionListener;

class CPTOPUdpConnecterManager : public CSelectReactor {
 public:
  CPTOPUdpConnecterManager(CPTOPUdpSessionFactory* factory, CClockSource* clock = nullptr);
  // Deletes every front and listener ever handed over, also those whose
  // event the loop never took.
  ~CPTOPUdpConnecterManager() override;

  // Takes over a front or listener and posts the event that puts it to work
  // on this thread. Any thread.
  void Post(int eventId, CEventHandler* handler);

  // The factory's events, then the dispatcher's own handling.
  int HandleEvent(int eventId, unsigned int value, void* pointer) override;

 private:
  void CheckFronts(CChannel* lost, unsigned int lostIdentity);

  [[maybe_unused]] CPTOPUdpSessionFactory* m_factory;  // the factory this manager serves
  std::vector<CPTOPUdpSessionConnecter*> m_fronts;
  std::vector<CPTOPUdpSessionListener*> m_listeners;
  CSpinLock m_ownedLock;
  std::vector<CEventHandler*> m_owned;
};

#endif
