/*
 * Fills one fixed buffer from a channel; for a stream it keeps unconsumed bytes at the start, so
 * the layer above sees them joined to new ones.
 */
#include "channelprotocol/ChannelPackage.h"

#include <cstring>

#include "network/Channel.h"

CChannelPackage::CChannelPackage(int size) {
  ConstructAllocate(size, 0);
  SetData(GetPackageBuffer()->Data(), 0);
}

int CChannelPackage::ReadFromChannel(CChannel* channel) {
  char* start = GetPackageBuffer()->Data();
  const int size = GetPackageBuffer()->Length();
  int kept = 0;
  if (channel->GetChannelType() == CT_STREAM) {
    kept = Length();
    memmove(start, Address(), kept);
  }
  SetData(start, kept);
  // Reads only into the room left after the kept bytes; a full buffer asks for 0.
  const int count = channel->Read(size - kept, start + kept);
  if (count > 0) {
    PushTail(count);
  }
  return count;
}
