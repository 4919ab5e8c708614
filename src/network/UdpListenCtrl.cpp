#include "network/UdpListenCtrl.h"

#include "network/Channel.h"
#include "network/ServerBase.h"

CUdpListenCtrl::CUdpListenCtrl(CReactor* reactor, CServerBase* server)
    : CEventHandler(reactor), m_pChannel(server->Accept(0)), m_pServer(server) {}

// The channel first: a datagram channel tells its server to forget the peer
// when it goes.
CUdpListenCtrl::~CUdpListenCtrl() {
  delete m_pChannel;
  delete m_pServer;
}

int CUdpListenCtrl::HandleInput() {
  if (m_pChannel == nullptr) {
    return -1;
  }
  return OnConnected(m_pChannel);
}

void CUdpListenCtrl::GetIds(int* readId, int* writeId) {
  *readId = m_pChannel == nullptr ? 0 : m_pChannel->GetSelectId();
  *writeId = 0;
}
