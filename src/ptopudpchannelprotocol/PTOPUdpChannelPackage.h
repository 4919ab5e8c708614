// The package of the peer-to-peer UDP channel protocol: one datagram read
// from a channel, with no header of its own.
#ifndef QDXC_PTOPUDPCHANNELPROTOCOL_PTOPUDPCHANNELPACKAGE_H
#define QDXC_PTOPUDPCHANNELPROTOCOL_PTOPUDPCHANNELPACKAGE_H

#include "datastruct/Package.h"

class CChannel;

class CPTOPUdpChannelPackage : public CPackage {
 public:
  // A buffer of size bytes, allocated once, without head room.
  explicit CPTOPUdpChannelPackage(int size);
  ~CPTOPUdpChannelPackage() override;

  // Every datagram goes to the layer attached with id 0.
  int GetActiveID() override { return 0; }
  int ValidPackage() override { return Length(); }

  // Empties the window at the buffer's start and reads once from the
  // channel into the whole buffer; the window then holds what was read.
  // Returns the channel's read result.
  int ReadFromChannel(CChannel* channel);

 private:
  int m_bufferSize;
};

#endif
