// How a peer-to-peer UDP session tells its owner (the session factory) that
// it is connected, lost or warned.
#ifndef QDXC_PTOPUDPCHANNELPROTOCOL_PTOPUDPSESSIONCALLBACK_H
#define QDXC_PTOPUDPCHANNELPROTOCOL_PTOPUDPSESSIONCALLBACK_H

class CPTOPUdpSession;

class CPTOPUdpSessionCallback {
 public:
  virtual ~CPTOPUdpSessionCallback() = default;

  virtual void OnSessionConnected(CPTOPUdpSession* session) = 0;
  // The session is deleted right after this call returns.
  virtual void OnSessionDisconnected(CPTOPUdpSession* session, int reason) = 0;
  virtual void OnSessionWarning(CPTOPUdpSession* session, int reason, int value) = 0;
};

#endif
