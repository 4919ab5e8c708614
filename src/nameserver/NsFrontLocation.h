// Turns one entry of a name server's reply into the location text of a
// front: "tcp://", "ssl://", "tcp6://" or "ssl6://" by the entry's type, or,
// when the name server was reached through a SOCKS proxy, a location through
// that same proxy.
#ifndef QDXC_NAMESERVER_NSFRONTLOCATION_H
#define QDXC_NAMESERVER_NSFRONTLOCATION_H

#include "nameserver/NsReplyParser.h"

class CServiceName;

// The room for one location text, terminator included.
constexpr int kNsLocationSize = 256;

// The scheme of an entry's type, reached directly: 0 "udp", 2 "ssl",
// 1 and negative "tcp", 4 "ssl6", 3 and 5 to 127 "tcp6".
const char* NsEntryScheme(signed char type);

// Writes the location of entry into text (kNsLocationSize bytes). False,
// and nothing to register, when no transport could use it: the scheme is
// "udp", an IPv6 address would have to be written into a proxy location
// (whose syntax cannot hold one), or the text does not fit.
bool FormatNsFrontLocation(const TNsReplyEntry& entry, const CServiceName* nameServer, char* text);

#endif
