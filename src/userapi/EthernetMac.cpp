/*
 * Finds the MAC address of the interface that carries a socket's local address. IPv4 sockets are
 * matched against the SIOCGIFCONF interface list by comparing address texts, and IPv6 sockets
 * against the getifaddrs list. Both paths format the first six hardware-address bytes through
 * MacText.
 */
#include "userapi/EthernetMac.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

// Room for this many interfaces in the SIOCGIFCONF list.
const int kInterfaceSlots = 32;
const size_t kMacTextBytes = 18;
const char kNoMac[] = "00:00:00:00:00:00";

void MacText(const ifreq& request, char* text) {
  const unsigned char* mac = reinterpret_cast<const unsigned char*>(request.ifr_hwaddr.sa_data);
  // Six bytes of two hex digits plus five colons make 17 characters, so the 18-byte buffer holds
  // the text and its NUL.
  snprintf(text, kMacTextBytes, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3],
           mac[4], mac[5]);
}

// The hardware address of the interface named in request; false when the
// system has none for it.
bool AskHardwareAddress(int socket, ifreq* request) {
  return ioctl(socket, SIOCGIFHWADDR, request) == 0;
}

// Whether the interface named in request has the address text local; a
// failed address query is reported with its own error and counts as no.
bool HasAddress(int socket, ifreq* request, const char* local, TInterfaceQuery query) {
  // SIOCGIFADDR overwrites ifr_addr in the caller's list entry with the interface's current
  // address.
  if (query(socket, SIOCGIFADDR, request) != 0) {
    perror(request->ifr_name);
    return false;
  }
  char address[INET_ADDRSTRLEN] = {};
  const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(&request->ifr_addr);
  return inet_ntop(AF_INET, &in->sin_addr, address, sizeof address) != nullptr &&
         strcmp(address, local) == 0;
}

}  // namespace

int AskInterface(int socket, unsigned long request, ifreq* data) {
  return ioctl(socket, request, data);
}

int GetSocketEthernetMAC(int socket, char* text, TInterfaceQuery query) {
  if (text == nullptr) {
    return -1;
  }
  sockaddr_in6 local6{};
  socklen_t length = sizeof local6;
  // The first getsockname uses the larger IPv6 structure; on an IPv4 socket the family there is
  // AF_INET, and the code falls through to the second query.
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&local6), &length) == 0 &&
      local6.sin6_family == AF_INET6) {
    return GetIPv6EthernetMAC(socket, &local6, text);
  }
  char local[INET_ADDRSTRLEN] = "127.0.0.1";
  sockaddr_in local4{};
  length = sizeof local4;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&local4), &length) != 0 ||
      local4.sin_family != AF_INET ||
      inet_ntop(AF_INET, &local4.sin_addr, local, sizeof local) == nullptr) {
    // Any failure leaves the loopback text, so the walk then looks for the interface that holds
    // 127.0.0.1.
    snprintf(local, sizeof local, "127.0.0.1");
  }
  ifreq slots[kInterfaceSlots];
  memset(slots, 0, sizeof slots);
  ifconf list{};
  list.ifc_len = sizeof slots;
  list.ifc_req = slots;
  if (ioctl(socket, SIOCGIFCONF, &list) != 0) {
    return -1;
  }
  // ifc_len comes back as the number of bytes filled, which gives the entry count.
  const int count = list.ifc_len / static_cast<int>(sizeof(ifreq));
  // Walking from the last entry means that when two interfaces hold the same address, the later
  // one wins.
  for (int i = count - 1; i >= 0; --i) {
    ifreq& entry = slots[i];
    if (entry.ifr_addr.sa_family == 0) {
      printf("the interface status is DOWN");
      fflush(stdout);
      continue;
    }
    if (HasAddress(socket, &entry, local, query)) {
      if (AskHardwareAddress(socket, &entry)) {
        MacText(entry, text);
      }
      return 0;
    }
  }
  return -1;
}

int GetIPv6EthernetMAC(int socket, sockaddr_in6* address, char* text) {
  char local[INET6_ADDRSTRLEN] = {};
  if (address == nullptr || text == nullptr ||
      inet_ntop(AF_INET6, &address->sin6_addr, local, sizeof local) == nullptr) {
    return -1;
  }
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) {
    return -1;
  }
  // MAC text by address text; a later interface of the same text replaces
  // an earlier one.
  std::map<std::string, std::string> macs;
  for (ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET6 ||
        entry->ifa_name == nullptr) {
      continue;
    }
    char name[INET6_ADDRSTRLEN] = {};
    const sockaddr_in6* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
    if (inet_ntop(AF_INET6, &in6->sin6_addr, name, sizeof name) == nullptr) {
      continue;
    }
    ifreq request{};
    // request is zeroed, so copying at most IFNAMSIZ - 1 bytes keeps the name NUL-ended.
    strncpy(request.ifr_name, entry->ifa_name, IFNAMSIZ - 1);
    if (!AskHardwareAddress(socket, &request)) {
      perror("ioctl  SIOCGIFHWADDR");
      continue;
    }
    char mac[kMacTextBytes];
    MacText(request, mac);
    macs[name] = mac;
  }
  freeifaddrs(interfaces);
  std::string chosen = kNoMac;
  auto exact = macs.find(local);
  if (exact != macs.end()) {
    chosen = exact->second;
  } else if (!macs.empty()) {
    // std::map keeps its keys sorted, so rbegin is the address text that sorts last, for example
    // "fe80::2" after "2001:db8::1".
    chosen = macs.rbegin()->second;
  }
  // Each stored text and kNoMac has 17 characters, so 18 bytes, NUL included, are copied.
  memcpy(text, chosen.c_str(), chosen.size() + 1);
  return 0;
}
