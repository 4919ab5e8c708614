/*
 * Formats a reply entry as a location string with inet_ntop and snprintf, choosing a direct scheme
 * by the entry's type or a proxy location built from the name server's own proxy settings.
 */
#include "nameserver/NsFrontLocation.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "network/ServiceName.h"

namespace {

bool IsProxied(const CServiceName* nameServer) {
  return nameServer != nullptr && nameServer->GetProxyType()[0] != '\0';
}

// Counts a snprintf result as written only when it fit whole.
bool Fits(int written) { return written >= 0 && written < kNsLocationSize; }

}  // namespace

const char* NsEntryScheme(signed char type) {
  switch (type) {
    case 0:
      return "udp";
    case 2:
      return "ssl";
    case 4:
      return "ssl6";
    default:
      return type < 3 ? "tcp" : "tcp6";
  }
}

bool FormatNsFrontLocation(const TNsReplyEntry& entry, const CServiceName* nameServer, char* text) {
  char address[INET6_ADDRSTRLEN];
  if (inet_ntop(entry.ipv6 ? AF_INET6 : AF_INET, entry.address, address, sizeof address) ==
      nullptr) {
    return false;
  }
  // The proxy check comes before the scheme, so a proxied entry of type 0 still gets a location.
  if (IsProxied(nameServer)) {
    if (entry.ipv6) {
      return false;
    }
    // A longer result is cut short by snprintf and reported false by Fits rather than registered.
    return Fits(snprintf(text, kNsLocationSize, "%s://%s:%d/%s:%s@%s:%d",
                         nameServer->GetProxyType(), address, entry.port,
                         nameServer->GetProxyUser(), nameServer->GetProxyPassword(),
                         nameServer->GetProxyHost(), nameServer->GetProxyPort()));
  }
  const char* scheme = NsEntryScheme(entry.type);
  if (strcmp(scheme, "udp") == 0) {
    return false;  // no stream transport takes it
  }
  return Fits(snprintf(text, kNsLocationSize, "%s://%s:%d", scheme, address, entry.port));
}
