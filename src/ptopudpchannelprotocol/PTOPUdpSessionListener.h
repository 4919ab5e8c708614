// A listener of a peer-to-peer UDP session factory, on the connecter
// manager's thread: hands each accepted channel to the factory while it wants
// sessions and listening is enabled, and closes it otherwise.
#ifndef QDXC_PTOPUDPCHANNELPROTOCOL_PTOPUDPSESSIONLISTENER_H
#define QDXC_PTOPUDPCHANNELPROTOCOL_PTOPUDPSESSIONLISTENER_H

#include <memory>

#include "network/ListenCtrl.h"

class CPTOPUdpSessionFactory;
class CServiceName;

class CPTOPUdpSessionListener : public CListenCtrl {
 public:
  // Owns the server and the location it was made for.
  CPTOPUdpSessionListener(CReactor* reactor, CPTOPUdpSessionFactory* factory, CServerBase* server,
                          CServiceName* location);
  ~CPTOPUdpSessionListener() override;

  // 0 when a session took the channel; otherwise the channel is closed and
  // deleted (a datagram waiting for it dropped) and -1 returned.
  int OnConnected(CChannel* channel) override;

 private:
  void Refuse(CChannel* channel);

  CPTOPUdpSessionFactory* m_factory;
  std::unique_ptr<CServiceName> m_location;
};

#endif
