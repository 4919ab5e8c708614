// The package of the UDP heartbeat layer. The layer adds no header: every
// datagram is valid and goes to the layer attached with id 1. Its own
// heartbeat is the 2-byte datagram 0x60 0x7E.
#ifndef QDXC_PTOPUDPCHANNELPROTOCOL_PTOPUDPHEARTBEATPACKAGE_H
#define QDXC_PTOPUDPCHANNELPROTOCOL_PTOPUDPHEARTBEATPACKAGE_H

#include "datastruct/Package.h"

class CPTOPUdpHeartBeatPackage : public CPackage {
 public:
  // The length of a heartbeat; every received datagram of this length is
  // taken for one, whatever its bytes.
  static const int kHeartBeatLength = 2;

  CPTOPUdpHeartBeatPackage();
  ~CPTOPUdpHeartBeatPackage() override;

  int GetActiveID() override { return 1; }
  int ValidPackage() override { return Length(); }
  int MakePackage() override { return 0; }

  // Writes 0x60 0x7E at the start of the buffer and makes them the window;
  // returns 2, or -1 without a buffer of 2 bytes.
  virtual int MakePTOPUdpHeartBeatPackage();
};

#endif
