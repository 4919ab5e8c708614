/*
 * Hands each accepted channel to OnConnected and owns the server it accepts from.
 */
#include "network/ListenCtrl.h"

#include "network/Channel.h"
#include "network/ServerBase.h"

CListenCtrl::CListenCtrl(CReactor* reactor, CServerBase* server)
    : CEventHandler(reactor), m_pServer(server) {}

CListenCtrl::~CListenCtrl() { delete m_pServer; }

int CListenCtrl::HandleInput() {
  CChannel* channel = m_pServer->Accept(0);
  if (channel == nullptr) {
    // A failed accept reports -1 to the reactor, and OnConnected is not called.
    return -1;
  }
  return OnConnected(channel);
}

void CListenCtrl::GetIds(int* readId, int* writeId) {
  *readId = m_pServer->GetId();
  *writeId = 0;
}
