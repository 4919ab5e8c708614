/*
 * Routes received message packages by sequence series and keeps one owned end point per subscribed
 * or published series, in two maps keyed by series. Pop gives a package of a subscribed series to
 * its end point and lets every other package go up to the session. Published packages go out
 * through Send, which holds the send lock for one package at a time, so a request sent from
 * another thread can fall between two of them.
 */
#include "messageprotocol/QDXCProtocol.h"

#include "channelprotocol/SessionEvents.h"
#include "messageprotocol/QDXCPackage.h"
#include "messageprotocol/QDXCPubEndPoint.h"
#include "messageprotocol/QDXCSubEndPoint.h"
#include "messageprotocol/QDXCSubscriber.h"

// The base layer gets the 20 bytes of header reserve and two message packages of this type to work
// with.
CQDXCProtocol::CQDXCProtocol(CReactor* reactor)
    : CProtocol(reactor, kHeaderReserve, new CQDXCPackage, new CQDXCPackage) {}

// Clear deletes the end points while the maps still hold them.
CQDXCProtocol::~CQDXCProtocol() { Clear(); }

void CQDXCProtocol::RegisterSubscriber(CQDXCSubscriber* subscriber) {
  const unsigned short series = subscriber->GetSequenceSeries();
  if (m_subEndPoints.Find(series) == nullptr) {
    m_subEndPoints.Insert(series, new CQDXCSubEndPoint(subscriber));
  }
}

void CQDXCProtocol::UnRegisterSubscriber(CQDXCSubscriber* subscriber) {
  const unsigned short series = subscriber->GetSequenceSeries();
  CQDXCSubEndPoint** endPoint = m_subEndPoints.Find(series);
  if (endPoint != nullptr) {
    // The end point is deleted through the entry before Erase removes it; the subscriber stays
    // with its owner.
    delete *endPoint;
    m_subEndPoints.Erase(series);
  }
}

CQDXCSubEndPoint* CQDXCProtocol::GetSubEndPoint(unsigned short series) {
  CQDXCSubEndPoint** endPoint = m_subEndPoints.Find(series);
  return endPoint == nullptr ? nullptr : *endPoint;
}

CQDXCPubEndPoint* CQDXCProtocol::GetPubEndPoint(unsigned short series) {
  CQDXCPubEndPoint** endPoint = m_pubEndPoints.Find(series);
  return endPoint == nullptr ? nullptr : *endPoint;
}

void CQDXCProtocol::Publish(CReadOnlyFlow* flow, unsigned short series, int startIndex) {
  CQDXCPubEndPoint* endPoint = GetPubEndPoint(series);
  if (endPoint != nullptr) {
    endPoint->MoveTo(startIndex);
    return;
  }
  // The new end point is owned by the map until UnPublish or Clear.
  m_pubEndPoints.Insert(series, new CQDXCPubEndPoint(flow, series, startIndex, this));
}

void CQDXCProtocol::UnPublish(unsigned short series) {
  CQDXCPubEndPoint** endPoint = m_pubEndPoints.Find(series);
  if (endPoint != nullptr) {
    delete *endPoint;
    m_pubEndPoints.Erase(series);
  }
}

int CQDXCProtocol::PublishSend() {
  int sent = 0;
  for (auto& entry : m_pubEndPoints) {
    sent += entry.value->PublishSend();
  }
  return sent;
}

void CQDXCProtocol::SetCommPhaseNo(unsigned short phase) {
  for (auto& entry : m_subEndPoints) {
    entry.value->GetSubscriber()->SetCommPhaseNo(phase);
  }
}

void CQDXCProtocol::Clear() {
  for (auto& entry : m_subEndPoints) {
    // Values are deleted in one pass and the map is emptied after it, so no entry is erased while
    // the loop walks the map.
    delete entry.value;
  }
  m_subEndPoints.Clear();
  for (auto& entry : m_pubEndPoints) {
    delete entry.value;
  }
  m_pubEndPoints.Clear();
}

int CQDXCProtocol::Send(CPackage* package, CProtocol* upper) {
  CLockGuard<CMutex> guard(m_sendLock);
  return CProtocol::Send(package, upper);
}

int CQDXCProtocol::Pop(CPackage* package) {
  CQDXCPackage* message = static_cast<CQDXCPackage*>(package);
  CQDXCSubEndPoint* endPoint = GetSubEndPoint(message->GetSequenceSeries());
  if (endPoint == nullptr) {
    return CProtocol::Pop(package);
  }
  if (endPoint->HandlePackage(message) == 0) {
    return 0;
  }
  // A gap or a repeat in a subscribed series: the stream cannot go on. The
  // session ends as after a read error, and the next login resumes every
  // series from its count; the package stays unconsumed meanwhile.
  ReportError(SESSION_EVENT_CHANNEL_READ_ERROR, 0);
  return -1;
}

int CQDXCProtocol::OnRecvErrorPackage(CPackage* /*package*/) {
  ReportError(SESSION_EVENT_QDXC_BAD_PACKAGE, 0);
  return 0;
}
