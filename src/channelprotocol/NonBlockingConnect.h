// Starts a TCP connect without waiting for it: to the location's host and
// port, or to its proxy when it names one (IPv4 only; an IPv6 location is
// connected directly to the first address found for it).
#ifndef QDXC_CHANNELPROTOCOL_NONBLOCKINGCONNECT_H
#define QDXC_CHANNELPROTOCOL_NONBLOCKINGCONNECT_H

class CServiceName;

// The non-blocking socket whose connect is under way (its outcome shows when
// it becomes writable), or -1 after a failure, which is reported on standard
// error (with the system's error text, or the resolver's for a host name
// that does not resolve). The descriptor is never 0, 1 or 2.
int StartNonBlockingConnect(CServiceName* location);
// The same on a fresh stream socket of the location's family, which it
// takes over (closed on failure).
int StartNonBlockingConnectOn(int descriptor, CServiceName* location);

#endif
