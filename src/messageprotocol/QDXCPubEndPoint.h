// The sending end of one published sequence series: reads complete message
// packages from a flow, numbers each with its position in the flow (from 1)
// and sends it through the message protocol, at most 40 per pass.
#ifndef QDXC_MESSAGEPROTOCOL_QDXCPUBENDPOINT_H
#define QDXC_MESSAGEPROTOCOL_QDXCPUBENDPOINT_H

#include "datastruct/FlowReader.h"
#include "messageprotocol/QDXCPackage.h"

class CProtocol;
class CReadOnlyFlow;

class CQDXCPubEndPoint {
 public:
  static const int kPackagesPerPass = 40;
  // The largest flow record: a message package as long as a link-layer body
  // can carry behind the compression header.
  static const int kRecordCapacity = 4094;
  // Room for the headers of every layer below the message protocol.
  static const int kHeadRoom = 1000;

  // Neither the flow nor the protocol is owned.
  CQDXCPubEndPoint(CReadOnlyFlow* flow, unsigned short series, int startIndex, CProtocol* protocol);
  virtual ~CQDXCPubEndPoint();
  CQDXCPubEndPoint(const CQDXCPubEndPoint&) = delete;
  CQDXCPubEndPoint& operator=(const CQDXCPubEndPoint&) = delete;

  // The next package read is the record at index (numbered index + 1).
  void MoveTo(int index);
  // The next record as a numbered package of the series, in the end point's
  // own package; null when the flow holds nothing new. A record that is not
  // one whole message package is skipped: its number stays unused.
  CQDXCPackage* GetNextDataPackage();
  // Sends up to 40 packages; stops at the first failed send (that package
  // is not sent again). Returns how many were sent.
  int PublishSend();

 private:
  unsigned short m_series;
  CReadOnlyFlow* m_flow;
  CProtocol* m_protocol;
  CQDXCPackage m_package;
  CFlowReader m_reader;
};

#endif
