/*
 * Builds a session whose XMP protocol sits on the session's channel protocol and reports its
 * errors to the session, which disconnects on fatal link events.
 */
#include "linkprotocol/XMPSession.h"

#include "channelprotocol/ChannelProtocol.h"
#include "channelprotocol/SessionEvents.h"
#include "linkprotocol/XMPProtocol.h"

CXMPSession::CXMPSession(CReactor* reactor, CChannel* channel)
    : CSession(reactor, channel, kReceiveBufferSize), m_xmpProtocol(new CXMPProtocol(reactor)) {
  m_xmpProtocol->AttachLower(GetChannelProtocol(), 0);
  // Set so the protocol's ReportError events reach HandleEvent; the warning event falls through to
  // CSession.
  m_xmpProtocol->SetErrorHandler(this);
}

// The session owns the protocol it created in its constructor.
CXMPSession::~CXMPSession() { delete m_xmpProtocol; }

int CXMPSession::HandleEvent(int eventId, unsigned int param, void* pointer) {
  switch (eventId) {
    case SESSION_EVENT_XMP_READ_TIMEOUT:
    case SESSION_EVENT_XMP_HEARTBEAT_FAILED:
    case SESSION_EVENT_XMP_BAD_PACKAGE:
      Disconnect(eventId);
      return 0;
    default:
      return CSession::HandleEvent(eventId, param, pointer);
  }
}

void CXMPSession::SetHeartbeatMode(bool mode) { m_xmpProtocol->SetHeartbeatMode(mode ? 1 : 0); }

void CXMPSession::SetHeartbeatTimeout(unsigned int timeout) {
  m_xmpProtocol->SetHeartbeatTimeout(timeout);
}
