// The hardware (MAC) address of the network interface that carries a
// connected socket, as the login reports it: "%02X:%02X:%02X:%02X:%02X:%02X".
#ifndef QDXC_USERAPI_ETHERNETMAC_H
#define QDXC_USERAPI_ETHERNETMAC_H

#include <netinet/in.h>

// The MAC text of the interface whose address is the socket's local one
// into text (at least 18 bytes). IPv4: the interfaces of SIOCGIFCONF, from
// the last to the first; 0 with the text written, 0 with it untouched when
// the interface has no hardware address, -1 when no interface has the
// address. IPv6: as GetIPv6EthernetMAC.
int GetSocketEthernetMAC(int socket, char* text);

// The MAC of the interface that holds exactly the socket's local IPv6
// address, else of the interface address whose text sorts last, else
// "00:00:00:00:00:00"; 0, or -1 (no address or text, or no interface list).
int GetIPv6EthernetMAC(int socket, sockaddr_in6* address, char* text);

#endif
