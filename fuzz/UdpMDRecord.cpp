// Feeds arbitrary datagrams, as a market-data front would send them, to the
// record readers: every reader must stay inside the datagram, keep its
// position within the record, and end every string member with a NUL. A
// depth record read once must write and read back to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dictionary/QdxData.h"
#include "udpmarketdata/UdpMDPackage.h"

namespace {

// A package over an exact heap copy of the datagram, so that a read past
// its end is an AddressSanitizer error.
void AttachCopy(CUdpMDPackage* package, const uint8_t* data, size_t size) {
  CPackageBuffer* buffer = new CPackageBuffer(static_cast<int>(size));
  if (size > 0) memcpy(buffer->Data(), data, size);
  package->AttachBuffer(buffer);
  buffer->Release();
}

template <size_t N>
void CheckEnded(const char (&member)[N]) {
  if (memchr(member, '\0', N) == nullptr) abort();
}

void CheckDepth(const CQDXDepthMarketDataField& field) {
#define QDXC_CHECK_LONG(member)
#define QDXC_CHECK_DOUBLE(member)
#define QDXC_CHECK_STRING(member) CheckEnded(field.member);
#define QDXC_UDPMD_DEPTH_FIELD(kind, member) QDXC_CHECK_##kind(member)
#include "udpmarketdata/UdpMDRecordFields.def"
#undef QDXC_CHECK_LONG
#undef QDXC_CHECK_DOUBLE
#undef QDXC_CHECK_STRING
}

// Walks the fields one kind at a time from position 1; the position never
// leaves the record (an empty one leaves it at 1) and never goes back.
void WalkFields(CUdpMDPackage* package, int kind) {
  int position = 1;
  const int last = package->Length() > 1 ? package->Length() : 1;
  for (int i = 0; i < 40; i++) {
    const int before = position;
    switch (kind) {
      case 0:
        package->getFieldAsLong(position);
        break;
      case 1:
        package->getFieldAsDouble(position);
        break;
      default:
        if (package->getFieldAsString(position).size() > CUdpMDPackage::kMaxStringText) abort();
        break;
    }
    if (position < before || position > last) abort();
  }
}

// Writes a depth record and reads it into out; false when it does not fit.
bool RoundTrip(unsigned int number, CQDXDepthMarketDataField* in, CQDXDepthMarketDataField* out,
               unsigned int* numberOut) {
  CUdpMDPackage* writer = CUdpMDPackage::CreatePackage(0);
  const int length = writer->makeMarketData(number, in);
  if (length > 0) {
    if (writer->GetTID() != UDPMD_TID_DEPTH_MARKET_DATA) abort();
    memset(out, 0, sizeof *out);
    writer->getMarketData(*numberOut, out);
  }
  writer->Release();
  return length > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(CUdpMDPackage::kRecordBufferSize)) return 0;
  CUdpMDPackage package;
  AttachCopy(&package, data, size);

  const unsigned int tid = package.GetTID();
  if (tid != UDPMD_TID_NONE && tid != UDPMD_TID_LOGIN && tid != UDPMD_TID_LOGIN_RSP &&
      tid != UDPMD_TID_DEPTH_MARKET_DATA && tid != UDPMD_TID_FOR_QUOTE_RSP) {
    abort();
  }
  if (tid != UDPMD_TID_LOGIN && package.GetTCPSessionID() != 0) abort();

  CQDXDepthMarketDataField first;
  memset(&first, 0, sizeof first);
  unsigned int number = 0;
  package.getMarketData(number, &first);
  CheckDepth(first);

  CQDXForQuoteRspField quote;
  memset(&quote, 0x5A, sizeof quote);
  package.getForQuoteRsp(&quote);
#define QDXC_UDPMD_FORQUOTE_FIELD(member) CheckEnded(quote.member);
#include "udpmarketdata/UdpMDRecordFields.def"

  for (int kind = 0; kind < 3; kind++) WalkFields(&package, kind);

  // What the reader made of the datagram is stable once written as a record.
  CQDXDepthMarketDataField second, third;
  unsigned int number2 = 0, number3 = 0;
  if (RoundTrip(number, &first, &second, &number2) &&
      RoundTrip(number2, &second, &third, &number3)) {
    if (number2 != number3 || memcmp(&second, &third, sizeof second) != 0) abort();
  }
  return 0;
}
