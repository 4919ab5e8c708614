/*
 * Parses a name-server reply piece by piece, keeping the current group's type and remaining count
 * plus up to 18 bytes carried from the last piece. CPiece makes the carried bytes and the new data
 * look like one stream, so headers and entries are taken whole wherever a piece was cut.
 */
#include "nameserver/NsReplyParser.h"

#include <cstring>

#include "utility/Stop.h"

// The carried bytes followed by the unread rest of the current piece.
class CNsReplyParser::CPiece {
 public:
  CPiece(CNsReplyParser* parser, const unsigned char* data, int length)
      : m_parser(parser), m_data(data), m_left(length) {}

  int Available() const { return m_parser->m_carried + m_left; }

  // The next n (at most 18) bytes, copied together into unit.
  const unsigned char* Take(int n, unsigned char* unit) {
    int fromCarry = n < m_parser->m_carried ? n : m_parser->m_carried;
    memcpy(unit, m_parser->m_carry, fromCarry);
    m_parser->m_carried -= fromCarry;
    // Carried bytes not taken move to the front; the ranges overlap, hence memmove.
    memmove(m_parser->m_carry, m_parser->m_carry + fromCarry, m_parser->m_carried);
    int fromData = n - fromCarry;
    if (fromData > 0) {
      memcpy(unit + fromCarry, m_data, fromData);
      m_data += fromData;
      m_left -= fromData;
    }
    return unit;
  }

  // Carries the rest over to the next piece; it is always shorter than the
  // unit that could not be completed.
  void CarryRest() {
    if (Available() > static_cast<int>(sizeof m_parser->m_carry)) {
      QDXC_DESIGN_ERROR("name-server reply rest too long to carry");
    }
    if (m_left > 0) {
      memcpy(m_parser->m_carry + m_parser->m_carried, m_data, m_left);
    }
    m_parser->m_carried += m_left;
    m_left = 0;
  }

 private:
  CNsReplyParser* m_parser;
  const unsigned char* m_data;
  int m_left;
};

CNsReplyParser::CNsReplyParser() { Reset(); }

void CNsReplyParser::Reset() {
  m_started = false;
  // Type 1 keeps the entry size at 6 until a header sets the real type.
  m_type = 1;
  m_expected = 0;
  m_carried = 0;
}

void CNsReplyParser::StartGroup(const unsigned char* header) {
  m_type = static_cast<signed char>(header[0]);
  // Read as signed: a count byte of 0x80 or more is negative, and the group counts as finished at
  // once.
  m_expected = static_cast<signed char>(header[1]);
}

TNsReplyEntry CNsReplyParser::DecodeEntry(const unsigned char* bytes) const {
  TNsReplyEntry entry{};
  entry.type = m_type;
  entry.ipv6 = EntrySize() == kIPv6EntrySize;
  int addressSize = entry.ipv6 ? 16 : 4;
  memcpy(entry.address, bytes, addressSize);
  // The only little-endian number of the system's wire formats.
  entry.port = static_cast<unsigned short>(bytes[addressSize] | (bytes[addressSize + 1] << 8));
  return entry;
}

bool CNsReplyParser::Feed(const unsigned char* data, int length, CNsReplySink* sink) {
  CPiece piece(this, data, length < 0 ? 0 : length);
  unsigned char unit[kIPv6EntrySize];
  if (!m_started) {
    if (piece.Available() < kHeaderSize) {
      piece.CarryRest();
      return false;
    }
    m_started = true;
    StartGroup(piece.Take(kHeaderSize, unit));
    sink->OnReplyStarted();
  }
  ReadGroups(piece, sink);
  // Entries still due mean the piece ended mid-reply; otherwise up to 2 leftover bytes, carried
  // ones included, are dropped. Example: type 0, count 2 and one spare byte make 15 bytes; the
  // header and 12 entry bytes are read, 1 byte is left, and the call returns true.
  if (m_expected < 1) {
    m_carried = 0;
    return true;
  }
  piece.CarryRest();
  return false;
}

void CNsReplyParser::ReadGroups(CPiece& piece, CNsReplySink* sink) {
  unsigned char unit[kIPv6EntrySize];
  for (;;) {
    while (m_expected > 0 && piece.Available() >= EntrySize()) {
      TNsReplyEntry entry = DecodeEntry(piece.Take(EntrySize(), unit));
      --m_expected;
      sink->OnReplyEntry(entry);
    }
    // Exactly 2 bytes after a finished group are not read as a header but end the reply.
    if (m_expected > 0 || piece.Available() <= kHeaderSize) {
      return;
    }
    StartGroup(piece.Take(kHeaderSize, unit));
  }
}
