// Receives every record that a UDP market-data session reads; implemented by
// the UDP market-data receiver.
#ifndef QDXC_UDPMARKETDATA_UDPMDSESSIONCALLBACK_H
#define QDXC_UDPMARKETDATA_UDPMDSESSIONCALLBACK_H

class CUdpMDPackage;
class CUdpMDSession;

class CUdpMDSessionCallback {
 public:
  virtual ~CUdpMDSessionCallback() = default;

  // The record is valid during the call only.
  virtual int HandlePackage(CUdpMDPackage* package, CUdpMDSession* session) = 0;
};

#endif
