// How a session tells its owner (a session factory) that it is connected,
// lost or warned.
#ifndef QDXC_CHANNELPROTOCOL_SESSIONCALLBACK_H
#define QDXC_CHANNELPROTOCOL_SESSIONCALLBACK_H

class CSession;

class CSessionCallback {
 public:
  virtual ~CSessionCallback() = default;

  virtual void OnSessionConnected(CSession* session) = 0;
  // Told once per session; the session must not be used afterwards.
  virtual void OnSessionDisconnected(CSession* session, int reason) = 0;
  virtual void OnSessionWarning(CSession* session, int reason, int value) = 0;
};

#endif
