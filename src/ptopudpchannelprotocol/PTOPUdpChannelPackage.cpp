/*
 * Reads one datagram per call into a buffer allocated once at construction and reused by every
 * read.
 */
#include "ptopudpchannelprotocol/PTOPUdpChannelPackage.h"

#include "network/Channel.h"

CPTOPUdpChannelPackage::CPTOPUdpChannelPackage(int size) : m_bufferSize(size) {
  ConstructAllocate(size, 0);
}

CPTOPUdpChannelPackage::~CPTOPUdpChannelPackage() = default;

int CPTOPUdpChannelPackage::ReadFromChannel(CChannel* channel) {
  char* start = AllocateMax();
  Truncate(0);
  const int result = channel->Read(m_bufferSize, start);
  if (result > 0) {
    // Only a positive count fills the window; on zero or an error it stays empty.
    PushTail(result);
  }
  return result;
}
