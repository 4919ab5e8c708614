// The trading session: channel protocol, XMP link layer (id 0), compression
// layer (id 2) and message protocol (id 1) on one stream channel. Its owner
// publishes request flows as numbered series, registers subscribers for the
// series it receives in sequence and a package callback for everything else.
// Requests sent directly from any thread and the reactor thread's publishing
// are serialised by the message protocol.
#ifndef QDXC_MESSAGEPROTOCOL_QDXCSESSION_H
#define QDXC_MESSAGEPROTOCOL_QDXCSESSION_H

#include "channelprotocol/ProtocolCallback.h"
#include "linkprotocol/XMPSession.h"

class CCompressProtocol;
class CQDXCPackage;
class CQDXCProtocol;
class CQDXCSessionCallback;
class CQDXCSubscriber;
class CReadOnlyFlow;

class CQDXCSession : public CProtocolCallback, public CXMPSession {
 public:
  // The message protocol's upper id in the compression layer, and the
  // compression layer's in the link layer.
  static const unsigned int kMessageProtocolId = 1;
  static const unsigned int kCompressProtocolId = 2;

  CQDXCSession(CReactor* reactor, CChannel* channel);
  ~CQDXCSession() override;

  // Packages of the message protocol that no subscriber takes go to the
  // package callback (its result passed down); without one they are dropped
  // and consumed. Nothing is delivered once the session is disconnected.
  int HandlePackage(CPackage* package, CProtocol* protocol) override;
  // Link-layer failures and a malformed message package disconnect with the
  // event id as reason; the heartbeat warning goes to the session callback.
  int HandleEvent(int eventId, unsigned int param, void* pointer) override;
  // When nothing waits to be written, publishes first, so that the write id
  // shows what publishing queued.
  void GetIds(int* readId, int* writeId) override;
  // Reason 0 publishes what the flows hold first; every end point is removed
  // before the session ends.
  int Disconnect(int reason) override;

  void RegisterPackageHandler(CQDXCSessionCallback* callback) { m_packageCallback = callback; }
  // Sends a package on the calling thread; it needs the message protocol's
  // header reserve (155 bytes) of head room. 0 or a negative failure.
  int SendRequestPackage(CQDXCPackage* package);

  void Publish(CReadOnlyFlow* flow, unsigned short series, int startIndex);
  void UnPublish(unsigned short series);
  void RegisterSubscriber(CQDXCSubscriber* subscriber);
  void UnRegisterSubscriber(CQDXCSubscriber* subscriber);
  void SetCommPhaseNo(unsigned short phase);

  // A new package with a 4000-byte body and the head room sends need.
  CQDXCPackage* CreatePackage();
  // Stored for the owner; the stack does not read it.
  void SetVersion(unsigned char version) { m_version = version; }
  unsigned char GetVersion() const { return m_version; }
  // Registers a compression method for the message protocol's packages.
  void SetCompressMethod(unsigned char method);

  CQDXCProtocol* GetQDXCProtocol() const { return m_qdxcProtocol; }
  CCompressProtocol* GetCompressProtocol() const { return m_compressProtocol; }

 private:
  CQDXCProtocol* m_qdxcProtocol;
  CCompressProtocol* m_compressProtocol;
  CQDXCSessionCallback* m_packageCallback;
  unsigned char m_version;
};

#endif
