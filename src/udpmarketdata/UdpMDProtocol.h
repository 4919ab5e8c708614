// The top layer of the peer-to-peer UDP market-data stack, on the UDP
// heartbeat layer (id 1): every datagram that comes up is one record for the
// package handler (the session), and records go down unchanged.
#ifndef QDXC_UDPMARKETDATA_UDPMDPROTOCOL_H
#define QDXC_UDPMARKETDATA_UDPMDPROTOCOL_H

#include "channelprotocol/Protocol.h"

class CUdpMDProtocol : public CProtocol {
 public:
  explicit CUdpMDProtocol(CReactor* reactor);
  ~CUdpMDProtocol() override;

  // Hands the record to the package handler and returns 0 whatever it
  // answered; without a handler the record is dropped.
  int Pop(CPackage* package) override;
  // Sends event 0xF001; never happens, as every datagram is a record here.
  int OnRecvErrorPackage(CPackage* package) override;
};

#endif
