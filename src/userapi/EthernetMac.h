// The hardware (MAC) address of the network interface that carries a
// connected socket, as the login reports it: "%02X:%02X:%02X:%02X:%02X:%02X".
#ifndef QDXC_USERAPI_ETHERNETMAC_H
#define QDXC_USERAPI_ETHERNETMAC_H

#include <net/if.h>
#include <netinet/in.h>

// An interface query as ioctl(2) makes it: 0, or -1 with errno.
using TInterfaceQuery = int (*)(int socket, unsigned long request, ifreq* data);
// The system's.
int AskInterface(int socket, unsigned long request, ifreq* data);

// The MAC text of the interface whose address is the socket's local one
// into text (at least 18 bytes). IPv4: the interfaces of SIOCGIFCONF, from
// the last to the first; 0 with the text written, 0 with it untouched when
// the interface has no hardware address, -1 when no interface has the
// address. An interface whose address query fails is written to standard
// error with that query's error (perror) and passed over; the others are
// passed over silently. query makes the address queries (a test can refuse
// some). IPv6: as GetIPv6EthernetMAC.
int GetSocketEthernetMAC(int socket, char* text, TInterfaceQuery query = AskInterface);

// The MAC of the interface that holds exactly the socket's local IPv6
// address, else of the interface address whose text sorts last, else
// "00:00:00:00:00:00"; 0, or -1 (no address or text, or no interface list).
int GetIPv6EthernetMAC(int socket, sockaddr_in6* address, char* text);

#endif
