// A stream session with the XMP link layer on its channel protocol. Link
// failures (read time-out, failed heartbeat, malformed header) disconnect it
// with the event id as reason.
#ifndef QDXC_LINKPROTOCOL_XMPSESSION_H
#define QDXC_LINKPROTOCOL_XMPSESSION_H

#include "channelprotocol/Session.h"

class CXMPProtocol;

class CXMPSession : public CSession {
 public:
  // Room for the largest link-layer package (4227 bytes) and then some.
  static const int kReceiveBufferSize = 4358;

  CXMPSession(CReactor* reactor, CChannel* channel);
  ~CXMPSession() override;

  int HandleEvent(int eventId, unsigned int param, void* pointer) override;

  void SetHeartbeatMode(bool mode);
  void SetHeartbeatTimeout(unsigned int timeout);

  CXMPProtocol* GetXMPProtocol() const { return m_xmpProtocol; }

 private:
  CXMPProtocol* m_xmpProtocol;
};

#endif
