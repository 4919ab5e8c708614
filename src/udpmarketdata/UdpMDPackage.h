// One UDP market-data text record, the whole of one datagram: a tag byte,
// fields each ended by '^', and a closing '~'. The peer-to-peer UDP session
// and the multicast receiver read received records with it; the receivers
// write their login requests with it. The other makers serve the sending
// side of the protocol.
#ifndef QDXC_UDPMARKETDATA_UDPMDPACKAGE_H
#define QDXC_UDPMARKETDATA_UDPMDPACKAGE_H

#include <string>

#include "datastruct/Package.h"

struct CQDXDepthMarketDataField;
struct CQDXForQuoteRspField;

// Transaction ids of the record kinds, as GetTID tells them apart.
constexpr unsigned int UDPMD_TID_NONE = 0;
constexpr unsigned int UDPMD_TID_LOGIN = 0x3000;
constexpr unsigned int UDPMD_TID_LOGIN_RSP = 0x3001;
constexpr unsigned int UDPMD_TID_DEPTH_MARKET_DATA = 0xF101;
constexpr unsigned int UDPMD_TID_FOR_QUOTE_RSP = 0xF102;

class CUdpMDPackage : public CPackage {
 public:
  // Room for one record; a datagram is read into at most this many bytes.
  static const int kRecordBufferSize = 1024;
  // Longest field texts the readers take: a number and a string.
  static const int kMaxNumberText = 63;
  static const int kMaxStringText = 511;

  // A package with a buffer of kRecordBufferSize bytes behind the given
  // head room.
  static CUdpMDPackage* CreatePackage(int headerReserve);

  CUdpMDPackage();

  // Records go to the layer attached with id 2.
  int GetActiveID() override;
  // Every datagram is a record: the window length.
  int ValidPackage() override;
  // A record has no header.
  int MakePackage() override;
  ~CUdpMDPackage() override;

  // The kind of the record in the window (UDPMD_TID_...).
  virtual unsigned int GetTID();
  // The number behind the tag of a login request; 0 for any other record.
  virtual unsigned int GetTCPSessionID();

  // The makers write one record at the start of the buffer (behind the head
  // room), followed by a NUL that is not part of it, and make the window the
  // record. They return its length, or -1 with an empty window when it does
  // not fit.
  virtual int makeUserLogin(const unsigned int& id);
  virtual int makeRspUserLogin(const unsigned int& id);
  virtual int makeMarketData(const unsigned int& number, CQDXDepthMarketDataField* field);
  // The readers take the fields behind the tag into the members they carry
  // and leave the other members as they were; they return 0.
  virtual int getMarketData(unsigned int& number, CQDXDepthMarketDataField* field);
  virtual int makeForQuoteRsp(CQDXForQuoteRspField* field);
  virtual int getForQuoteRsp(CQDXForQuoteRspField* field);

  // Append one field and its '^' at the window's end; false, and nothing
  // written, when the buffer has no room for it.
  virtual bool setLongField(const unsigned int& value);
  virtual bool setDoubleField(const double& value);
  virtual bool setStringField(const char* text);

  // Read the field that starts at position (an offset from the window's
  // start) and move position behind it. A field not ended by '^' within the
  // record reads as 0 or empty and leaves position on the byte that ended
  // it, so every later field reads the same; a text longer than the
  // readers' limits ends the record. The no-value marker 0xFF reads as
  // 0x7FFFFFFFFFFFFFFF or DBL_MAX.
  virtual std::string getFieldAsString(int& position);
  virtual long getFieldAsLong(int& position);
  virtual double getFieldAsDouble(int& position);

 private:
  // Starts a record: the window becomes empty at the start of the buffer.
  bool BeginRecord();
  // Ends a record with '~' (and the NUL behind it); the record's length, or
  // -1 with an empty window when ok is false or the end does not fit.
  int EndRecord(bool ok);
  int MakeLogin(const char* tag, unsigned int id);
  // Appends length bytes at the window's end, or nothing when they do not fit.
  bool Append(const char* text, int length);
  bool AppendField(const char* text, int length);
  // Finds the text of the field at position (see the readers); false when
  // the record ends first.
  bool ScanField(int& position, int limit, const char** text, int* length);
  bool TakeMarker(int& position);
  // Reads a string field into a member of size bytes, cut to size - 1.
  void ReadStringInto(int& position, char* member, int size);
  double ReadPrice(int& position);
};

#endif
