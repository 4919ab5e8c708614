/*
 * Puts the heartbeat layer above the session's channel protocol and keeps heartbeat events away
 * from the base session's handling.
 */
#include "ptopudpchannelprotocol/PTOPUdpHeartBeatSession.h"

#include "channelprotocol/SessionEvents.h"
#include "ptopudpchannelprotocol/PTOPUdpChannelProtocol.h"
#include "ptopudpchannelprotocol/PTOPUdpHeartBeatProtocol.h"

CPTOPUdpHeartBeatSession::CPTOPUdpHeartBeatSession(CReactor* reactor, CChannel* channel)
    : CPTOPUdpSession(reactor, channel, kReceiveBufferSize),
      m_heartBeatProtocol(new CPTOPUdpHeartBeatProtocol(reactor)) {
  // Id 0 is the id the channel protocol's packages carry, so received datagrams reach this layer.
  m_heartBeatProtocol->AttachLower(GetChannelProtocol(), 0);
  // Errors from this layer come back to this session's HandleEvent.
  m_heartBeatProtocol->SetErrorHandler(this);
}

CPTOPUdpHeartBeatSession::~CPTOPUdpHeartBeatSession() { delete m_heartBeatProtocol; }

int CPTOPUdpHeartBeatSession::HandleEvent(int eventId, unsigned int param, void* pointer) {
  switch (eventId) {
    case SESSION_EVENT_UDP_HEARTBEAT_RESERVED:
    case SESSION_EVENT_UDP_HEARTBEAT_FAILED:
    case SESSION_EVENT_UDP_HEARTBEAT_BAD_PACKAGE:
      // Heartbeat events never disconnect the session.
      return 0;
    default:
      return CPTOPUdpSession::HandleEvent(eventId, param, pointer);
  }
}
