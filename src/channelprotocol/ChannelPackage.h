// The package of the channel protocol: the bytes read from a channel, with
// no header of their own. Its window holds what was read and not yet taken
// by the layer above.
#ifndef QDXC_CHANNELPROTOCOL_CHANNELPACKAGE_H
#define QDXC_CHANNELPROTOCOL_CHANNELPACKAGE_H

#include "datastruct/Package.h"

class CChannel;

class CChannelPackage : public CPackage {
 public:
  // A buffer of size bytes, allocated once, without head room.
  explicit CChannelPackage(int size);

  // Everything read goes to the layer attached with id 0.
  int GetActiveID() override { return 0; }
  // Every byte is valid at this level.
  int ValidPackage() override { return Length(); }

  // One read behind the window. A stream keeps its unconsumed bytes (moved
  // to the buffer start first); a datagram channel starts afresh. Returns the
  // channel's read result.
  int ReadFromChannel(CChannel* channel);
};

#endif
