// A message package of the trading protocol: a 20-byte big-endian header
// (version, chain, sequence series, transaction id, sequence number, field
// count, content length, request id) followed by a field set. The window
// holds the body only: the header is written into the head room when the
// package is made and taken out of the window when it is parsed.
#ifndef QDXC_MESSAGEPROTOCOL_QDXCPACKAGE_H
#define QDXC_MESSAGEPROTOCOL_QDXCPACKAGE_H

#include "datastruct/FieldSet.h"

class CLogger;

class CQDXCPackage : public CFieldSet {
 public:
  static const int kHeaderLength = 20;
  // Body bytes of a package made by CreatePackage.
  static const int kBodySize = 4000;
  // Marks the last package of an answer; every package sent carries it.
  static const unsigned char kChainLast = 'L';
  // The protocol version this library sends.
  static const unsigned char kVersion = 17;

  // No buffer; version 0, chain 'L', every other header field 0.
  CQDXCPackage();
  ~CQDXCPackage() override;

  // A new package with a 4000-byte body buffer behind headerReserve bytes of
  // head room; the caller holds its one reference.
  static CQDXCPackage* CreatePackage(int headerReserve);

  // The sequence series.
  int GetActiveID() override;
  // Takes the header out of a window that holds one whole package: the
  // package's total length; -1 for fewer than 20 bytes; -2 when the body is
  // not exactly the announced content length (the header fields then hold
  // what was read).
  int ValidPackage() override;
  // Counts the fields of the window and writes the header in front of it:
  // 0, or -1 without 20 bytes of head room or for a body too long to count.
  int MakePackage() override;

  // Starts a new package in the same buffer: empty window behind the head
  // room, every header field 0 but the three given.
  void PreparePackage(unsigned int transactionId, unsigned char chain, unsigned char version);
  // PreparePackage, then the request's request id.
  void PrepareResponse(CQDXCPackage* request, unsigned int transactionId, unsigned char chain,
                       unsigned char version);
  // Writes the header through the logger at level 7.
  void OutputHeader(CLogger* logger);

  unsigned char GetVersion() const { return m_version; }
  void SetVersion(unsigned char version) { m_version = version; }
  unsigned char GetChain() const { return m_chain; }
  void SetChain(unsigned char chain) { m_chain = chain; }
  unsigned short GetSequenceSeries() const { return m_sequenceSeries; }
  void SetSequenceSeries(unsigned short series) { m_sequenceSeries = series; }
  unsigned int GetTransactionId() const { return m_transactionId; }
  void SetTransactionId(unsigned int transactionId) { m_transactionId = transactionId; }
  unsigned int GetSequenceNumber() const { return m_sequenceNumber; }
  void SetSequenceNumber(unsigned int number) { m_sequenceNumber = number; }
  unsigned short GetFieldCount() const { return m_fieldCount; }
  unsigned short GetQDXCContentLength() const { return m_contentLength; }
  unsigned int GetRequestId() const { return m_requestId; }
  void SetRequestId(unsigned int requestId) { m_requestId = requestId; }

 private:
  void ReadHeader(const unsigned char* header);
  void WriteHeader(unsigned char* header) const;

  unsigned char m_version;
  unsigned char m_chain;
  unsigned short m_sequenceSeries;
  unsigned int m_transactionId;
  unsigned int m_sequenceNumber;
  unsigned short m_fieldCount;
  unsigned short m_contentLength;
  unsigned int m_requestId;
};

#endif
