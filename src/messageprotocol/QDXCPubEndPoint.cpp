/*
 * Reads one flow record at a time into the end point's own package, parses it as a message package
 * and stamps it with the series and its flow position before sending.
 */
#include "messageprotocol/QDXCPubEndPoint.h"

#include "channelprotocol/Protocol.h"

CQDXCPubEndPoint::CQDXCPubEndPoint(CReadOnlyFlow* flow, unsigned short series, int startIndex,
                                   CProtocol* protocol)
    : m_series(series), m_flow(flow), m_protocol(protocol) {
  // The package buffer is sized once here; every read reuses it.
  m_package.ConstructAllocate(kRecordCapacity, kHeadRoom);
  m_reader.AttachFlow(flow, startIndex);
}

CQDXCPubEndPoint::~CQDXCPubEndPoint() = default;

void CQDXCPubEndPoint::MoveTo(int index) { m_reader.AttachFlow(m_flow, index); }

CQDXCPackage* CQDXCPubEndPoint::GetNextDataPackage() {
  for (;;) {
    m_package.AllocateMax();
    const int length = m_reader.GetNext(m_package.Address(), m_package.Length());
    if (length < 0) {
      return nullptr;
    }
    m_package.Truncate(length);
    if (m_package.ValidPackage() >= 0) {
      break;
    }
  }
  // Set after ValidPackage, which loaded the header as read, so the series and number sent are the
  // end point's own.
  m_package.SetSequenceNumber(static_cast<unsigned int>(m_reader.GetNextIndex()));
  m_package.SetSequenceSeries(m_series);
  return &m_package;
}

int CQDXCPubEndPoint::PublishSend() {
  int sent = 0;
  while (sent < kPackagesPerPass) {
    CQDXCPackage* package = GetNextDataPackage();
    if (package == nullptr || m_protocol->Send(package, nullptr) != 0) {
      break;
    }
    ++sent;
  }
  return sent;
}
