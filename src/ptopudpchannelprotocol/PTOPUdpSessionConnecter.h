// One front of a peer-to-peer UDP session factory, on the connecter
// manager's thread: while the factory wants sessions it makes a channel for
// its location and hands it to the factory, retrying every second until that
// works.
#ifndef QDXC_PTOPUDPCHANNELPROTOCOL_PTOPUDPSESSIONCONNECTER_H
#define QDXC_PTOPUDPCHANNELPROTOCOL_PTOPUDPSESSIONCONNECTER_H

#include "event/EventHandler.h"
#include "network/ServiceName.h"

class CChannel;
class CPTOPUdpSessionFactory;

class CPTOPUdpSessionConnecter : public CEventHandler {
 public:
  static const int kRetryTimer = 0;
  static const int kRetryIntervalMs = 1000;

  CPTOPUdpSessionConnecter(CReactor* reactor, CPTOPUdpSessionFactory* factory,
                           const char* location);
  ~CPTOPUdpSessionConnecter() override;

  // Arms the retry timer; a front without a channel tries at once, one
  // whose channel is the lost one (same channel and identity) forgets it
  // and tries when the timer fires.
  void CheckChannel(CChannel* lost, unsigned int lostIdentity);
  // While the factory wants sessions and connecting is enabled, makes a
  // channel and hands it over, then stops the timer; without a channel the
  // timer stays armed. Otherwise it only stops the timer.
  void OnTimer(int timerId) override;

  CChannel* GetChannel() const { return m_channel; }
  unsigned int GetChannelIdentity() const { return m_identity; }
  const CServiceName& GetLocation() const { return m_location; }

 private:
  CPTOPUdpSessionFactory* m_factory;
  CServiceName m_location;
  // The channel made for the front (owned by its session) and its identity.
  CChannel* m_channel;
  unsigned int m_identity;
};

#endif
