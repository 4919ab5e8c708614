/*
 * Builds and parses the text records of the UDP market-data protocol in a CPackage buffer. The
 * makers start with BeginRecord, append a tag byte and '^'-ended fields through AppendField, and
 * close with EndRecord, which adds '~' or empties the window when any step failed. The readers
 * walk the received window with one position that starts behind the tag byte. ScanField finds each
 * field's text and TakeMarker consumes the one-byte no-value marker, so every read moves the
 * shared position on for the next one. The field order on both sides comes from
 * UdpMDRecordFields.def, included under different macro definitions.
 */
#include "udpmarketdata/UdpMDPackage.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dictionary/QdxData.h"

namespace {

const char kLoginTag[] = "`0x00003000";
const char kLoginRspTag[] = "`0x00003001";
const int kLoginTagLength = 11;
const char kDepthTag = '`';
const char kForQuoteTag = '#';
const char kFieldEnd = '^';
const char kRecordEnd = '~';
const char kNoValue = '\xFF';

// The text of a member up to its NUL, never beyond the member.
template <size_t N>
int MemberLength(const char (&member)[N]) {
  // strnlen stops at N, so an array filled to its size without a NUL gives N, and AppendField then
  // writes all N bytes.
  return static_cast<int>(strnlen(member, N));
}

}  // namespace

CUdpMDPackage* CUdpMDPackage::CreatePackage(int headerReserve) {
  // The returned object comes from new and belongs to the caller.
  CUdpMDPackage* package = new CUdpMDPackage();
  package->ConstructAllocate(kRecordBufferSize, headerReserve);
  return package;
}

CUdpMDPackage::CUdpMDPackage() = default;

CUdpMDPackage::~CUdpMDPackage() = default;

int CUdpMDPackage::GetActiveID() { return 2; }

int CUdpMDPackage::ValidPackage() { return Length(); }

int CUdpMDPackage::MakePackage() { return 0; }

unsigned int CUdpMDPackage::GetTID() {
  const char* record = Address();
  const int length = Length();
  if (length <= 0) {
    return UDPMD_TID_NONE;
  }
  // Login requests and responses start with the same '`' byte as depth data, so both login tags
  // are tested first and any other '`' record counts as depth data.
  if (record[0] == kDepthTag) {
    if (length >= kLoginTagLength && memcmp(record, kLoginTag, kLoginTagLength) == 0) {
      return UDPMD_TID_LOGIN;
    }
    if (length >= kLoginTagLength && memcmp(record, kLoginRspTag, kLoginTagLength) == 0) {
      return UDPMD_TID_LOGIN_RSP;
    }
    return UDPMD_TID_DEPTH_MARKET_DATA;
  }
  return record[0] == kForQuoteTag ? UDPMD_TID_FOR_QUOTE_RSP : UDPMD_TID_NONE;
}

unsigned int CUdpMDPackage::GetTCPSessionID() {
  if (GetTID() != UDPMD_TID_LOGIN) {
    return 0;
  }
  // The digits follow the 11-byte tag and end at '~', NUL, the window's end or kMaxNumberText
  // characters, so text never overflows.
  const char* digits = Address() + kLoginTagLength;
  int length = 0;
  const int left = Length() - kLoginTagLength;
  while (length < left && length < kMaxNumberText && digits[length] != kRecordEnd &&
         digits[length] != '\0') {
    length++;
  }
  char text[kMaxNumberText + 1];
  memcpy(text, digits, static_cast<size_t>(length));
  text[length] = '\0';
  // Example: MakeLogin wrote id 3000000000 as -1294967296; strtol gives that negative long and the
  // cast back to unsigned restores 3000000000. A text with no digits gives 0.
  return static_cast<unsigned int>(strtol(text, nullptr, 10));
}

bool CUdpMDPackage::BeginRecord() {
  // Without a buffer the maker gives up and returns -1.
  if (AllocateMax() == nullptr) {
    return false;
  }
  Truncate(0);
  return true;
}

int CUdpMDPackage::EndRecord(bool ok) {
  // Any failed field empties the whole record rather than leaving part of one in the window.
  if (!ok || !Append(&kRecordEnd, 1)) {
    Truncate(0);
    return -1;
  }
  // The NUL lies outside the window and is written only when a byte is left, so a record that
  // fills the buffer has none.
  if (TailRoom() > 0) {
    *GetTail() = '\0';
  }
  return Length();
}

bool CUdpMDPackage::Append(const char* text, int length) {
  // A zero length succeeds without touching the tail, so an empty string field still gets its '^'.
  if (length == 0) {
    return true;
  }
  char* at = PushTail(length);
  if (at == nullptr) {
    return false;
  }
  memcpy(at, text, static_cast<size_t>(length));
  return true;
}

bool CUdpMDPackage::AppendField(const char* text, int length) {
  // Room for the text and its '^' is checked together, so a field is never written without its
  // terminator.
  if (TailRoom() < length + 1) {
    return false;
  }
  return Append(text, length) && Append(&kFieldEnd, 1);
}

int CUdpMDPackage::MakeLogin(const char* tag, unsigned int id) {
  if (!BeginRecord()) {
    return -1;
  }
  char number[16];
  // Written as a signed number: ids above 2147483647 appear negative.
  const int length = snprintf(number, sizeof number, "%d", static_cast<int>(id));
  // The login number has no '^' after it; the '~' from EndRecord ends it, and that is where
  // GetTCPSessionID stops reading.
  return EndRecord(Append(tag, kLoginTagLength) && Append(number, length));
}

int CUdpMDPackage::makeUserLogin(const unsigned int& id) { return MakeLogin(kLoginTag, id); }

int CUdpMDPackage::makeRspUserLogin(const unsigned int& id) { return MakeLogin(kLoginRspTag, id); }

bool CUdpMDPackage::setLongField(const unsigned int& value) {
  char text[16];
  // Same signed rendering as the login id: 4294967295 goes out as -1.
  const int length = snprintf(text, sizeof text, "%d", static_cast<int>(value));
  return AppendField(text, length);
}

bool CUdpMDPackage::setDoubleField(const double& value) {
  // NaN and values at or above DBL_MAX, +infinity included, go out as the one-byte marker that
  // getFieldAsDouble turns back into DBL_MAX.
  if (std::isnan(value) || value >= DBL_MAX) {
    return AppendField(&kNoValue, 1);
  }
  char text[400];  // "%.3f" of -DBL_MAX has 313 characters
  // Example: 12.5 gives "12.500", length 6, and AppendField adds the '^'.
  const int length = snprintf(text, sizeof text, "%.3f", value);
  if (length > kMaxNumberText) {
    // No reader takes a text this long: the value goes out as "no value".
    return AppendField(&kNoValue, 1);
  }
  return AppendField(text, length);
}

bool CUdpMDPackage::setStringField(const char* text) {
  // Reading at most kMaxStringText + 1 bytes is enough to tell a text that is too long; it is
  // refused without writing anything.
  const size_t length = strnlen(text, kMaxStringText + 1);
  if (length > static_cast<size_t>(kMaxStringText)) {
    return false;
  }
  return AppendField(text, static_cast<int>(length));
}

int CUdpMDPackage::makeMarketData(const unsigned int& number, CQDXDepthMarketDataField* field) {
  if (!BeginRecord()) {
    return -1;
  }
  // The sequence number is the first field after the tag and the first one getMarketData reads
  // back.
  bool ok = Append(&kDepthTag, 1) && setLongField(number);
#define QDXC_UDPMD_WRITE_LONG(member) setLongField(static_cast<unsigned int>(field->member))
#define QDXC_UDPMD_WRITE_DOUBLE(member) setDoubleField(field->member)
#define QDXC_UDPMD_WRITE_STRING(member) AppendField(field->member, MemberLength(field->member))
// Each entry of the .def file expands to one guarded write; once ok is false the remaining writes
// are skipped and EndRecord discards the record.
#define QDXC_UDPMD_DEPTH_FIELD(kind, member) ok = ok && QDXC_UDPMD_WRITE_##kind(member);
#include "udpmarketdata/UdpMDRecordFields.def"
#undef QDXC_UDPMD_WRITE_LONG
#undef QDXC_UDPMD_WRITE_DOUBLE
#undef QDXC_UDPMD_WRITE_STRING
  return EndRecord(ok);
}

int CUdpMDPackage::makeForQuoteRsp(CQDXForQuoteRspField* field) {
  if (!BeginRecord()) {
    return -1;
  }
  // For-quote records carry only string members, in the order the .def file lists them.
  bool ok = Append(&kForQuoteTag, 1);
#define QDXC_UDPMD_FORQUOTE_FIELD(member) \
  ok = ok && AppendField(field->member, MemberLength(field->member));
#include "udpmarketdata/UdpMDRecordFields.def"
  return EndRecord(ok);
}

bool CUdpMDPackage::ScanField(int& position, int limit, const char** text, int* length) {
  const char* record = Address();
  const int recordLength = Length();
  // Example: in the window "`5^12.500^~", position 1 stops at the '^' at 2, gives text "5" of
  // length 1 and moves position to 3.
  if (position < 0 || position >= recordLength) {
    return false;
  }
  int end = position;
  while (end < recordLength && record[end] != kFieldEnd && record[end] != kRecordEnd &&
         record[end] != '\0') {
    end++;
  }
  // Stopping on '~' or NUL leaves position there, so each later call stops at once and reads
  // nothing.
  if (end == recordLength || record[end] != kFieldEnd) {
    position = end;
    return false;
  }
  if (end - position > limit) {
    position = recordLength;  // the rest of the record cannot be trusted
    return false;
  }
  *text = record + position;
  *length = end - position;
  position = end + 1;
  return true;
}

bool CUdpMDPackage::TakeMarker(int& position) {
  const int recordLength = Length();
  if (position < 0 || position >= recordLength || Address()[position] != kNoValue) {
    return false;
  }
  // The marker and its '^'; a record that ends in the marker ends there.
  position = position + 2 < recordLength ? position + 2 : recordLength;
  return true;
}

long CUdpMDPackage::getFieldAsLong(int& position) {
  if (TakeMarker(position)) {
    return LONG_MAX;
  }
  const char* field = nullptr;
  int length = 0;
  if (!ScanField(position, kMaxNumberText, &field, &length)) {
    return 0;
  }
  char text[kMaxNumberText + 1];
  memcpy(text, field, static_cast<size_t>(length));
  text[length] = '\0';
  // The field is copied into a NUL-ended buffer because the record text runs on behind it; strtol
  // reads the leading digits and gives 0 when there are none.
  return strtol(text, nullptr, 10);
}

double CUdpMDPackage::getFieldAsDouble(int& position) {
  if (TakeMarker(position)) {
    return DBL_MAX;
  }
  const char* field = nullptr;
  int length = 0;
  if (!ScanField(position, kMaxNumberText, &field, &length)) {
    return 0.0;
  }
  char text[kMaxNumberText + 1];
  memcpy(text, field, static_cast<size_t>(length));
  text[length] = '\0';
  return strtod(text, nullptr);
}

std::string CUdpMDPackage::getFieldAsString(int& position) {
  const char* field = nullptr;
  int length = 0;
  if (!ScanField(position, kMaxStringText, &field, &length)) {
    return std::string();
  }
  return std::string(field, static_cast<size_t>(length));
}

void CUdpMDPackage::ReadStringInto(int& position, char* member, int size) {
  const char* field = nullptr;
  int length = 0;
  if (!ScanField(position, kMaxStringText, &field, &length)) {
    // A failed scan leaves length 0, so the member becomes an empty text rather than keeping its
    // old contents; size must be at least 1.
    length = 0;
  }
  if (length > size - 1) {
    length = size - 1;
  }
  if (length > 0) {
    memcpy(member, field, static_cast<size_t>(length));
  }
  member[length] = '\0';
}

double CUdpMDPackage::ReadPrice(int& position) {
  const double value = getFieldAsDouble(position);
  // Values within 1e-9 of zero, -0.0 included, become exactly 0.0; the DBL_MAX marker passes
  // through unchanged.
  return value > -1e-9 && value < 1e-9 ? 0.0 : value;
}

int CUdpMDPackage::getMarketData(unsigned int& number, CQDXDepthMarketDataField* field) {
  // Position 1 skips the tag byte that GetTID checked.
  int position = 1;
  number = static_cast<unsigned int>(getFieldAsLong(position));
// A 32-bit member keeps the low bits, so the marker reads as all bits set.
#define QDXC_UDPMD_READ_LONG(member) \
  field->member = static_cast<int>(static_cast<unsigned int>(getFieldAsLong(position)));
#define QDXC_UDPMD_READ_DOUBLE(member) field->member = ReadPrice(position);
#define QDXC_UDPMD_READ_STRING(member) \
  ReadStringInto(position, field->member, static_cast<int>(sizeof field->member));
#define QDXC_UDPMD_DEPTH_FIELD(kind, member) QDXC_UDPMD_READ_##kind(member)
#include "udpmarketdata/UdpMDRecordFields.def"
#undef QDXC_UDPMD_READ_LONG
#undef QDXC_UDPMD_READ_DOUBLE
#undef QDXC_UDPMD_READ_STRING
  // A short record still gives 0, with its missing fields read as 0 or empty text.
  return 0;
}

int CUdpMDPackage::getForQuoteRsp(CQDXForQuoteRspField* field) {
  int position = 1;
#define QDXC_UDPMD_FORQUOTE_FIELD(member) \
  ReadStringInto(position, field->member, static_cast<int>(sizeof field->member));
#include "udpmarketdata/UdpMDRecordFields.def"
  return 0;
}
