// A peer-to-peer UDP session with the UDP heartbeat layer on its channel
// protocol. Received heartbeats are dropped; heartbeat events are ignored.
#ifndef QDXC_PTOPUDPCHANNELPROTOCOL_PTOPUDPHEARTBEATSESSION_H
#define QDXC_PTOPUDPCHANNELPROTOCOL_PTOPUDPHEARTBEATSESSION_H

#include "ptopudpchannelprotocol/PTOPUdpSession.h"

class CPTOPUdpHeartBeatProtocol;

class CPTOPUdpHeartBeatSession : public CPTOPUdpSession {
 public:
  // Datagrams are read into this many bytes.
  static const int kReceiveBufferSize = 1024;

  CPTOPUdpHeartBeatSession(CReactor* reactor, CChannel* channel);
  ~CPTOPUdpHeartBeatSession() override;

  // 0x3001 to 0x3003 are ignored; the rest as for every peer-to-peer UDP
  // session.
  int HandleEvent(int eventId, unsigned int param, void* pointer) override;

  CPTOPUdpHeartBeatProtocol* GetHeartBeatProtocol() const { return m_heartBeatProtocol; }

 private:
  CPTOPUdpHeartBeatProtocol* m_heartBeatProtocol;
};

#endif
