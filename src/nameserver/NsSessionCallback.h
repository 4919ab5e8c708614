// How a name-server session reports to its owner: the received bytes and
// its end.
#ifndef QDXC_NAMESERVER_NSSESSIONCALLBACK_H
#define QDXC_NAMESERVER_NSSESSIONCALLBACK_H

class CNsPackage;
class CNsSession;

class CNsSessionCallback {
 public:
  virtual ~CNsSessionCallback() = default;

  // Told once; the session must not be used afterwards.
  virtual void OnNsSessionDisconnected(int reason) = 0;
  // The bytes received so far and not yet consumed. 0 consumes them all; a
  // negative result leaves them and stops the reading.
  virtual int HandlePackage(CNsPackage* package, CNsSession* session) = 0;
};

#endif
