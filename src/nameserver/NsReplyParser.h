// Reads a name server's reply: a sequence of groups, each a signed type
// byte, a signed count byte and that many fixed-size entries (6 bytes for
// types up to 2: an IPv4 address and a little-endian port; 18 bytes above:
// an IPv6 address and the port). The reply has no length and no end marker
// and arrives in pieces as the channel delivers them: it is complete when a
// piece ends within 2 bytes after a finished group. The bytes of a header or
// entry cut by the end of a piece are carried over to the next piece, so a
// piece of any length is read in place.
#ifndef QDXC_NAMESERVER_NSREPLYPARSER_H
#define QDXC_NAMESERVER_NSREPLYPARSER_H

// One front of a reply, as it travels.
struct TNsReplyEntry {
  signed char type;
  bool ipv6;
  unsigned char address[16];  // network byte order; 4 bytes for IPv4
  unsigned short port;
};

class CNsReplySink {
 public:
  virtual ~CNsReplySink() = default;
  // The first header of the reply has arrived; entries follow.
  virtual void OnReplyStarted() = 0;
  virtual void OnReplyEntry(const TNsReplyEntry& entry) = 0;
};

class CNsReplyParser {
 public:
  static const int kHeaderSize = 2;
  static const int kIPv4EntrySize = 6;
  static const int kIPv6EntrySize = 18;

  CNsReplyParser();

  // Ready for a new reply: awaiting its first header, nothing carried.
  void Reset();
  // Reads one piece, telling the sink of the start and of every entry.
  // True when the reply is complete; the at most 2 bytes after its last
  // group are then dropped.
  bool Feed(const unsigned char* data, int length, CNsReplySink* sink);

  // True once the first header has been read.
  bool HasStarted() const { return m_started; }
  // Bytes carried over to the next piece.
  int GetCarried() const { return m_carried; }

 private:
  class CPiece;

  int EntrySize() const { return m_type > 2 ? kIPv6EntrySize : kIPv4EntrySize; }
  void StartGroup(const unsigned char* header);
  TNsReplyEntry DecodeEntry(const unsigned char* bytes) const;
  // Reads headers and entries while whole ones are available.
  void ReadGroups(CPiece& piece, CNsReplySink* sink);

  bool m_started;
  signed char m_type;
  int m_expected;  // entries still to come in the current group
  unsigned char m_carry[kIPv6EntrySize];
  int m_carried;
};

#endif
