// A listen control of the general-purpose session factory: hands every
// accepted channel, with the listener's mark, to the factory.
#ifndef QDXC_CHANNELPROTOCOL_SESSIONLISTENER_H
#define QDXC_CHANNELPROTOCOL_SESSIONLISTENER_H

#include "network/ListenCtrl.h"

class CServiceName;

class CSessionListener : public CListenCtrl {
 public:
  // Takes ownership of server and of its location. Lives on the factory's
  // reactor.
  CSessionListener(CReactor* reactor, CEventHandler* factory, CServerBase* server,
                   unsigned int mark, CServiceName* location);
  ~CSessionListener() override;

  // Sends event 0x41901 (mark, channel) to the factory, which handles it at
  // once on this same thread. Returns 0.
  int OnConnected(CChannel* channel) override;

  unsigned int GetMark() const { return m_mark; }
  CServerBase* GetServer() const { return m_pServer; }

 private:
  CEventHandler* m_factory;
  unsigned int m_mark;
  CServiceName* m_location;
};

#endif
