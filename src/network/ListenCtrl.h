// Puts a server on a reactor: each time the server's descriptor is readable,
// accepts one peer and hands its channel to the subclass. The owner
// registers the listen control with the reactor.
#ifndef QDXC_NETWORK_LISTENCTRL_H
#define QDXC_NETWORK_LISTENCTRL_H

#include "event/EventHandler.h"

class CChannel;
class CServerBase;

class CListenCtrl : public CEventHandler {
 public:
  // Takes ownership of server.
  CListenCtrl(CReactor* reactor, CServerBase* server);
  ~CListenCtrl() override;

  // Accepts one peer: the result of OnConnected, or -1 when none was
  // accepted.
  int HandleInput() override;
  // Watches the server's descriptor for reading only.
  void GetIds(int* readId, int* writeId) override;

  // Receives each accepted channel.
  virtual int OnConnected(CChannel* channel) = 0;

 protected:
  CServerBase* m_pServer;
};

#endif
