// The message protocol, top layer of the trading stack: takes message
// packages from the compression layer and hands each to the subscribe end
// point of its series, or, when the series has none, to the session;
// publishes flows through publish end points. All sends through it are
// serialised, as the layers below share one send package each.
#ifndef QDXC_MESSAGEPROTOCOL_QDXCPROTOCOL_H
#define QDXC_MESSAGEPROTOCOL_QDXCPROTOCOL_H

#include "channelprotocol/Protocol.h"
#include "datastruct/HashMap.h"
#include "event/Mutex.h"

class CQDXCPubEndPoint;
class CQDXCSubEndPoint;
class CQDXCSubscriber;
class CReadOnlyFlow;

class CQDXCProtocol : public CProtocol {
 public:
  static const int kHeaderReserve = 20;

  explicit CQDXCProtocol(CReactor* reactor);
  // Deletes every end point.
  ~CQDXCProtocol() override;

  // Adds an end point for the subscriber's series; a series that has one
  // keeps its first subscriber.
  void RegisterSubscriber(CQDXCSubscriber* subscriber);
  // Removes the end point of the subscriber's series, whichever subscriber
  // it serves; the subscriber itself is not deleted.
  void UnRegisterSubscriber(CQDXCSubscriber* subscriber);
  CQDXCSubEndPoint* GetSubEndPoint(unsigned short series);
  CQDXCPubEndPoint* GetPubEndPoint(unsigned short series);

  // Publishes flow as series from startIndex; a series already published
  // only moves its reader to startIndex (the flow given is not taken).
  void Publish(CReadOnlyFlow* flow, unsigned short series, int startIndex);
  void UnPublish(unsigned short series);
  // Up to 40 packages of every published series, in series order; the
  // number sent in all.
  int PublishSend();
  // Passes the phase to every subscriber, in series order.
  void SetCommPhaseNo(unsigned short phase);
  // Deletes every end point of both kinds.
  void Clear();

  // One send at a time, whatever the thread: the whole way down to the
  // channel protocol's queue.
  int Send(CPackage* package, CProtocol* upper) override;
  // A package of a subscribed series goes to its end point; one refused
  // there (not the next number) ends the stream: event 0x1001, -1. Others
  // are routed as by any layer, to the session in the end.
  int Pop(CPackage* package) override;
  // Sends event 0xA001.
  int OnRecvErrorPackage(CPackage* package) override;

 private:
  typedef CHashMap<unsigned short, CQDXCSubEndPoint*, HashInt> CSubEndPointMap;
  typedef CHashMap<unsigned short, CQDXCPubEndPoint*, HashInt> CPubEndPointMap;

  CSubEndPointMap m_subEndPoints;
  CPubEndPointMap m_pubEndPoints;
  CMutex m_sendLock;
};

#endif
