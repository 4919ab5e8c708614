// The UDP heartbeat layer, on the peer-to-peer UDP channel protocol (id 0)
// and under the UDP market-data protocol (id 1). Datagrams pass through both
// ways unchanged; received 2-byte datagrams are heartbeats and go no
// further. Switched on, it sends a heartbeat when its 5-second timer finds
// more than 4 seconds without a datagram in either direction. It does not
// watch the peer for silence.
#ifndef QDXC_PTOPUDPCHANNELPROTOCOL_PTOPUDPHEARTBEATPROTOCOL_H
#define QDXC_PTOPUDPCHANNELPROTOCOL_PTOPUDPHEARTBEATPROTOCOL_H

#include <atomic>

#include "channelprotocol/Protocol.h"

class CPTOPUdpHeartBeatPackage;

class CPTOPUdpHeartBeatProtocol : public CProtocol {
 public:
  static const int kHeaderReserve = 1024;
  static const int kHeartBeatTimer = 1025;
  static const int kHeartBeatIntervalMs = 5000;
  // A heartbeat goes out when the link was idle for more than this.
  static const unsigned int kIdleSeconds = 4;

  // Heartbeat off; the last activity is now.
  explicit CPTOPUdpHeartBeatProtocol(CReactor* reactor);
  ~CPTOPUdpHeartBeatProtocol() override;

  // Starts or kills the heartbeat timer when the setting changes.
  void EnableHeartbeat(bool on);
  bool IsHeartbeatOn() const { return m_heartbeatOn; }
  void OnTimer(int timerId) override;
  // Sends one heartbeat datagram; a failure sends event 0x3002 to the error
  // handler. Returns the send's result.
  int SendHeartBeat();

  int Push(CPackage* package, CProtocol* upper) override;
  // A 2-byte datagram goes to the package handler when one is set, else it
  // is dropped; every other one goes up unchanged.
  int Pop(CPackage* package) override;
  // Sends event 0x3003; never happens, as every datagram is valid here.
  int OnRecvErrorPackage(CPackage* package) override;

  // The reactor's time in seconds when a datagram last passed.
  unsigned int GetLastActivity() const { return m_lastActivity.load(std::memory_order_relaxed); }

 private:
  void Touch();

  // Written by the sending thread as well as the reactor's.
  std::atomic<unsigned int> m_lastActivity;
  bool m_heartbeatOn;
  CPTOPUdpHeartBeatPackage* m_heartBeatPackage;
};

#endif
