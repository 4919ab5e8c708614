/*
 * Fills a package's buffer with the fixed 2-byte heartbeat datagram.
 */
#include "ptopudpchannelprotocol/PTOPUdpHeartBeatPackage.h"

CPTOPUdpHeartBeatPackage::CPTOPUdpHeartBeatPackage() = default;

CPTOPUdpHeartBeatPackage::~CPTOPUdpHeartBeatPackage() = default;

int CPTOPUdpHeartBeatPackage::MakePTOPUdpHeartBeatPackage() {
  // A missing or too-short buffer leaves the package unchanged.
  if (GetPackageBuffer() == nullptr || GetPackageBuffer()->Length() < kHeartBeatLength) {
    return -1;
  }
  char* start = GetPackageBuffer()->Data();
  start[0] = '\x60';
  start[1] = '\x7E';
  // The two bytes become the window, so Length() is then 2.
  SetData(start, kHeartBeatLength);
  return kHeartBeatLength;
}
