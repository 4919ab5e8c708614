/*
 * Parses and builds QDXC message packages: the header fields live in the object, while the
 * CPackage window holds the body of fields. ValidPackage reads the header from the window's head
 * and pops it. MakePackage counts the body's fields, fills the header and pushes it in front.
 * PreparePackage and PrepareResponse reset the object before a body is written.
 */
#include "messageprotocol/QDXCPackage.h"

#include "datastruct/FieldIterator.h"
#include "utility/BigEndian.h"
#include "utility/Logger.h"

namespace {

const int kMaxContentLength = 0xFFFF;
const int kMaxFieldCount = 0xFFFF;

}  // namespace

CQDXCPackage::CQDXCPackage()
    : m_version(0),
      m_chain(kChainLast),
      m_sequenceSeries(0),
      m_transactionId(0),
      m_sequenceNumber(0),
      m_fieldCount(0),
      m_contentLength(0),
      m_requestId(0) {}

CQDXCPackage::~CQDXCPackage() = default;

CQDXCPackage* CQDXCPackage::CreatePackage(int headerReserve) {
  CQDXCPackage* package = new CQDXCPackage();
  package->ConstructAllocate(kBodySize, headerReserve);
  return package;
}

int CQDXCPackage::GetActiveID() { return m_sequenceSeries; }

// Big-endian layout of the 20 bytes read: version at 0, chain 1, sequence series 2-3, transaction
// id 4-7, sequence number 8-11, field count 12-13, content length 14-15, request id 16-19.
void CQDXCPackage::ReadHeader(const unsigned char* header) {
  m_version = header[0];
  m_chain = header[1];
  m_sequenceSeries = static_cast<unsigned short>(GetBigEndian(header + 2, 2));
  m_transactionId = static_cast<unsigned int>(GetBigEndian(header + 4, 4));
  m_sequenceNumber = static_cast<unsigned int>(GetBigEndian(header + 8, 4));
  m_fieldCount = static_cast<unsigned short>(GetBigEndian(header + 12, 2));
  m_contentLength = static_cast<unsigned short>(GetBigEndian(header + 14, 2));
  m_requestId = static_cast<unsigned int>(GetBigEndian(header + 16, 4));
}

void CQDXCPackage::WriteHeader(unsigned char* header) const {
  header[0] = m_version;
  header[1] = m_chain;
  PutBigEndian(header + 2, m_sequenceSeries, 2);
  PutBigEndian(header + 4, m_transactionId, 4);
  PutBigEndian(header + 8, m_sequenceNumber, 4);
  PutBigEndian(header + 12, m_fieldCount, 2);
  PutBigEndian(header + 14, m_contentLength, 2);
  PutBigEndian(header + 16, m_requestId, 4);
}

int CQDXCPackage::ValidPackage() {
  if (Length() < kHeaderLength) {
    return -1;
  }
  ReadHeader(reinterpret_cast<const unsigned char*>(Address()));
  // The window must hold exactly one package: a content length of 30 needs exactly 30 bytes after
  // the header, and 29 or 31 give -2.
  if (Length() - kHeaderLength != m_contentLength) {
    return -2;
  }
  Pop(kHeaderLength);
  return m_contentLength + kHeaderLength;
}

int CQDXCPackage::MakePackage() {
  if (Length() > kMaxContentLength) {
    return -1;
  }
  // Walks the body once with the field iterator, only to count the fields for the header.
  int fields = 0;
  for (CFieldTypeIterator it(Address(), GetTail()); !it.IsEnd(); it.Next()) {
    ++fields;
  }
  if (fields > kMaxFieldCount) {
    return -1;
  }
  m_fieldCount = static_cast<unsigned short>(fields);
  m_contentLength = static_cast<unsigned short>(Length());
  // Returns -1 when the head room cannot take the header.
  char* header = Push(kHeaderLength);
  if (header == nullptr) {
    return -1;
  }
  WriteHeader(reinterpret_cast<unsigned char*>(header));
  return 0;
}

void CQDXCPackage::PreparePackage(unsigned int transactionId, unsigned char chain,
                                  unsigned char version) {
  // Empties the body and zeroes every header field besides the three given, so fields can be
  // written into a fresh window.
  AllocateMax();
  Truncate(0);
  m_sequenceSeries = 0;
  m_sequenceNumber = 0;
  m_fieldCount = 0;
  m_contentLength = 0;
  m_requestId = 0;
  m_transactionId = transactionId;
  m_chain = chain;
  m_version = version;
}

void CQDXCPackage::PrepareResponse(CQDXCPackage* request, unsigned int transactionId,
                                   unsigned char chain, unsigned char version) {
  PreparePackage(transactionId, chain, version);
  // Copying the request id lets the peer match this response to its request.
  m_requestId = request->m_requestId;
}

void CQDXCPackage::OutputHeader(CLogger* logger) {
  logger->output(7, "\tQDXC PACKAGE HEADER\n");
  logger->output(7, "\tVersion[0X%02X],Chain[0X%02X],SequenceSeries[%d],", m_version, m_chain,
                 m_sequenceSeries);
  logger->output(7, "TransactionId[0X%08X],SequenceNumber[%d]\n", m_transactionId,
                 m_sequenceNumber);
  logger->output(7, "\tFieldCount[%d],QDXCContentLength[%d],RequestId[%d]\n", m_fieldCount,
                 m_contentLength, m_requestId);
}
