/*
 * Builds the layer stack of a trading session and forwards the owner's publish, subscribe and send
 * calls to the message protocol. The session is the message protocol's package and error handler,
 * so packages no end point takes reach HandlePackage and reported errors reach HandleEvent.
 * Publishing runs from GetIds when nothing waits to be written, and once more on an orderly
 * disconnect.
 */
#include "messageprotocol/QDXCSession.h"

#include "channelprotocol/SessionCallback.h"
#include "channelprotocol/SessionEvents.h"
#include "compressprotocol/CompressProtocol.h"
#include "linkprotocol/XMPProtocol.h"
#include "messageprotocol/QDXCPackage.h"
#include "messageprotocol/QDXCProtocol.h"
#include "messageprotocol/QDXCSessionCallback.h"

CQDXCSession::CQDXCSession(CReactor* reactor, CChannel* channel)
    : CXMPSession(reactor, channel),
      m_qdxcProtocol(nullptr),
      m_compressProtocol(new CCompressProtocol(reactor)),
      m_packageCallback(nullptr),
      m_version(0) {
  // Bottom up: the compression layer goes on the link layer under upper id 2, then the message
  // protocol on the compression layer under upper id 1.
  m_compressProtocol->AttachLower(GetXMPProtocol(), kCompressProtocolId);
  m_qdxcProtocol = new CQDXCProtocol(reactor);
  m_qdxcProtocol->AttachLower(m_compressProtocol, kMessageProtocolId);
  m_qdxcProtocol->SetErrorHandler(this);
  m_qdxcProtocol->SetPackageHandler(this);
}

CQDXCSession::~CQDXCSession() {
  // The message protocol is deleted before the compression layer it is attached to.
  delete m_qdxcProtocol;
  delete m_compressProtocol;
}

int CQDXCSession::HandlePackage(CPackage* package, CProtocol* protocol) {
  if (IsDisconnected()) {
    return -1;  // the rest of the bytes stays unread with the closed channel
  }
  // A package from any other layer is consumed without reaching the callback.
  if (protocol != m_qdxcProtocol || m_packageCallback == nullptr) {
    return 0;
  }
  return m_packageCallback->HandlePackage(static_cast<CQDXCPackage*>(package), this);
}

int CQDXCSession::HandleEvent(int eventId, unsigned int param, void* pointer) {
  switch (eventId) {
    case SESSION_EVENT_XMP_READ_TIMEOUT:
    case SESSION_EVENT_XMP_HEARTBEAT_FAILED:
    case SESSION_EVENT_XMP_BAD_PACKAGE:
    case SESSION_EVENT_QDXC_BAD_PACKAGE:
      Disconnect(eventId);
      return 0;
    case SESSION_EVENT_XMP_WARNING:
      if (GetCallback() != nullptr) {
        GetCallback()->OnSessionWarning(this, eventId, static_cast<int>(param));
      }
      return 0;
    default:
      return CSession::HandleEvent(eventId, param, pointer);
  }
}

void CQDXCSession::GetIds(int* readId, int* writeId) {
  CSession::GetIds(readId, writeId);
  // The second call refreshes the write id after PublishSend queued packages; when nothing was
  // sent the first ids stand.
  if (*writeId == 0 && !IsDisconnected() && m_qdxcProtocol->PublishSend() > 0) {
    CSession::GetIds(readId, writeId);
  }
}

int CQDXCSession::Disconnect(int reason) {
  // Only an orderly disconnect gets this last pass, up to 40 packages per series; Clear follows
  // for every reason, so no end point outlives the connection.
  if (reason == 0 && !IsDisconnected()) {
    m_qdxcProtocol->PublishSend();
  }
  m_qdxcProtocol->Clear();
  return CSession::Disconnect(reason);
}

int CQDXCSession::SendRequestPackage(CQDXCPackage* package) {
  return m_qdxcProtocol->Send(package, nullptr);
}

void CQDXCSession::Publish(CReadOnlyFlow* flow, unsigned short series, int startIndex) {
  m_qdxcProtocol->Publish(flow, series, startIndex);
}

void CQDXCSession::UnPublish(unsigned short series) { m_qdxcProtocol->UnPublish(series); }

void CQDXCSession::RegisterSubscriber(CQDXCSubscriber* subscriber) {
  m_qdxcProtocol->RegisterSubscriber(subscriber);
}

void CQDXCSession::UnRegisterSubscriber(CQDXCSubscriber* subscriber) {
  m_qdxcProtocol->UnRegisterSubscriber(subscriber);
}

void CQDXCSession::SetCommPhaseNo(unsigned short phase) { m_qdxcProtocol->SetCommPhaseNo(phase); }

CQDXCPackage* CQDXCSession::CreatePackage() {
  return CQDXCPackage::CreatePackage(m_qdxcProtocol->GetHeaderReserve());
}

void CQDXCSession::SetCompressMethod(unsigned char method) {
  m_compressProtocol->SetCompressMethod(static_cast<unsigned char>(kMessageProtocolId), method);
}
