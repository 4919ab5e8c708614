/*
 * Stacks a CUdpMDProtocol on the session's heartbeat protocol and makes the session both its error
 * handler and its package handler, so received records come back through HandlePackage and go on
 * to the registered callback.
 */
#include "udpmarketdata/UdpMDSession.h"

#include "channelprotocol/SessionEvents.h"
#include "ptopudpchannelprotocol/PTOPUdpHeartBeatProtocol.h"
#include "udpmarketdata/UdpMDPackage.h"
#include "udpmarketdata/UdpMDProtocol.h"
#include "udpmarketdata/UdpMDSessionCallback.h"

CUdpMDSession::CUdpMDSession(CReactor* reactor, CChannel* channel)
    : CPTOPUdpHeartBeatSession(reactor, channel),
      m_udpMDProtocol(new CUdpMDProtocol(reactor)),
      m_callback(nullptr) {
  m_udpMDProtocol->AttachLower(GetHeartBeatProtocol(), 1);
  m_udpMDProtocol->SetErrorHandler(this);
  m_udpMDProtocol->SetPackageHandler(this);
}

// The session owns the protocol it created in the constructor.
CUdpMDSession::~CUdpMDSession() { delete m_udpMDProtocol; }

int CUdpMDSession::HandlePackage(CPackage* package, CProtocol* protocol) {
  if (protocol != m_udpMDProtocol || m_callback == nullptr) {
    return 0;
  }
  return m_callback->HandlePackage(static_cast<CUdpMDPackage*>(package), this);
}

int CUdpMDSession::HandleEvent(int eventId, unsigned int param, void* pointer) {
  // The bad-package event from CUdpMDProtocol stops here instead of reaching the base session's
  // handling.
  if (eventId == SESSION_EVENT_UDP_MD_BAD_PACKAGE) {
    return 0;
  }
  return CPTOPUdpHeartBeatSession::HandleEvent(eventId, param, pointer);
}

int CUdpMDSession::SendRequestPackage(CUdpMDPackage* package) {
  return m_udpMDProtocol->Send(package, nullptr);
}

void CUdpMDSession::EnableHeartbeat(bool on) { GetHeartBeatProtocol()->EnableHeartbeat(on); }
