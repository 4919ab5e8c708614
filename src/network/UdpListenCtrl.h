// Puts a datagram server on a reactor: the server's one channel is taken at
// construction, and each time it is readable it is handed to the subclass.
#ifndef QDXC_NETWORK_UDPLISTENCTRL_H
#define QDXC_NETWORK_UDPLISTENCTRL_H

#include "event/EventHandler.h"

class CChannel;
class CServerBase;

class CUdpListenCtrl : public CEventHandler {
 public:
  // Takes ownership of server and of the channel it gives.
  CUdpListenCtrl(CReactor* reactor, CServerBase* server);
  ~CUdpListenCtrl() override;

  // Hands the channel to OnConnected; -1 when the server gave none.
  int HandleInput() override;
  // Watches the channel's descriptor for reading only (nothing without one).
  void GetIds(int* readId, int* writeId) override;

  virtual int OnConnected(CChannel* channel) = 0;

 protected:
  CChannel* m_pChannel;
  CServerBase* m_pServer;
};

#endif
