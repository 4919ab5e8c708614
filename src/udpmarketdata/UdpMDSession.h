// The peer-to-peer UDP market-data session: the channel protocol, the UDP
// heartbeat layer and the market-data protocol on one channel, handing every
// received record to its callback on the session's reactor thread.
#ifndef QDXC_UDPMARKETDATA_UDPMDSESSION_H
#define QDXC_UDPMARKETDATA_UDPMDSESSION_H

#include "channelprotocol/ProtocolCallback.h"
#include "ptopudpchannelprotocol/PTOPUdpHeartBeatSession.h"

class CUdpMDPackage;
class CUdpMDProtocol;
class CUdpMDSessionCallback;

class CUdpMDSession : public CProtocolCallback, public CPTOPUdpHeartBeatSession {
 public:
  CUdpMDSession(CReactor* reactor, CChannel* channel);
  ~CUdpMDSession() override;

  // A record from the market-data protocol goes to the callback, when set;
  // its result is returned (0 otherwise).
  int HandlePackage(CPackage* package, CProtocol* protocol) override;
  // 0x3001 to 0x3003 and 0xF001 are ignored; the rest as for every
  // peer-to-peer UDP session.
  int HandleEvent(int eventId, unsigned int param, void* pointer) override;

  void RegisterPackageHandler(CUdpMDSessionCallback* callback) { m_callback = callback; }
  // Sends the record unchanged as one datagram; 0, or -1 when the channel
  // did not take it. The package needs the stack's head room
  // (GetHeaderReserve of the market-data protocol).
  int SendRequestPackage(CUdpMDPackage* package);
  void EnableHeartbeat(bool on);

  CUdpMDProtocol* GetUdpMDProtocol() const { return m_udpMDProtocol; }

 private:
  CUdpMDProtocol* m_udpMDProtocol;
  CUdpMDSessionCallback* m_callback;
};

#endif
