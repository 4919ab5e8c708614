/*
 * Wraps an accepted or connected channel in a session that runs the name-server protocol above the
 * session's channel protocol. The constructor wires the protocol's errors and packages back to
 * this session. Received packages and the channel's loss reach only the name-server callback,
 * which may be set after construction.
 */
#include "nameserver/NsSession.h"

#include "channelprotocol/ChannelProtocol.h"
#include "nameserver/NsPackage.h"
#include "nameserver/NsProtocol.h"
#include "nameserver/NsSessionCallback.h"

namespace {

const int kReceiveBufferSize = 4096;

}  // namespace

CNsSession::CNsSession(CReactor* reactor, CChannel* channel)
    : CSession(reactor, channel, kReceiveBufferSize),
      m_protocol(new CNsProtocol(reactor)),
      m_callback(nullptr) {
  // Stacks the name-server protocol on this session's channel protocol, so every received byte
  // passes through it before reaching HandlePackage.
  m_protocol->AttachLower(GetChannelProtocol(), 0);
  m_protocol->SetErrorHandler(this);
  m_protocol->SetPackageHandler(this);
}

CNsSession::~CNsSession() { delete m_protocol; }

int CNsSession::Send(CNsPackage* package) { return m_protocol->Send(package, nullptr); }

int CNsSession::HandlePackage(CPackage* package, CProtocol* from) {
  // Packages from any other protocol, or arriving before RegisterHandler, are accepted as consumed
  // (0) and dropped.
  if (from != m_protocol || m_callback == nullptr) {
    return 0;
  }
  return m_callback->HandlePackage(static_cast<CNsPackage*>(package), this);
}

void CNsSession::OnChannelLost(int reason) {
  if (m_callback != nullptr) {
    m_callback->OnNsSessionDisconnected(reason);
  }
}
