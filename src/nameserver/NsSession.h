// One connection to a name server: a session with the name-server protocol
// above its channel protocol. Its end is reported to its name-server
// callback only, never to a session factory's session callback.
#ifndef QDXC_NAMESERVER_NSSESSION_H
#define QDXC_NAMESERVER_NSSESSION_H

#include "channelprotocol/ProtocolCallback.h"
#include "channelprotocol/Session.h"

class CNsPackage;
class CNsProtocol;
class CNsSessionCallback;

class CNsSession : public CSession, public CProtocolCallback {
 public:
  // Takes over the channel; reads into a 4096-byte buffer.
  CNsSession(CReactor* reactor, CChannel* channel);
  ~CNsSession() override;

  void RegisterHandler(CNsSessionCallback* callback) { m_callback = callback; }
  // Queues the package's bytes for sending, as they are.
  int Send(CNsPackage* package);
  // Bytes from the name-server protocol go to the callback.
  int HandlePackage(CPackage* package, CProtocol* from) override;
  // Tells the name-server callback, once per disconnect.
  void OnChannelLost(int reason) override;

 private:
  CNsProtocol* m_protocol;
  CNsSessionCallback* m_callback;
};

#endif
