#include "network/ServiceName.h"

#include <cstdlib>
#include <cstring>

#include "utility/Stop.h"

namespace {

const char kEmpty[] = "";

std::unique_ptr<char[]> CopyText(const char* text) {
  size_t size = strlen(text) + 1;
  std::unique_ptr<char[]> copy(new char[size]);
  memcpy(copy.get(), text, size);
  return copy;
}

// Decimal like strtol: leading blanks and a sign are taken, reading stops at
// the first non-digit, and a missing number is 0.
int ReadNumber(const char* text) { return static_cast<int>(strtol(text, nullptr, 10)); }

bool IsIPv6Scheme(const char* scheme) {
  return strcmp(scheme, "tcp6") == 0 || strcmp(scheme, "ssl6") == 0;
}

bool IsSocksScheme(const char* scheme) { return strncmp(scheme, "socks", 5) == 0; }

bool IsKnownProxyType(const char* scheme) {
  return strcmp(scheme, "socks4") == 0 || strcmp(scheme, "socks4a") == 0 ||
         strcmp(scheme, "socks5") == 0;
}

}  // namespace

CServiceName::CServiceName(const char* location)
    : m_location(kEmpty),
      m_scheme(kEmpty),
      m_host(kEmpty),
      m_port(0),
      m_proxy(kEmpty),
      m_proxyType(kEmpty),
      m_proxyHost(kEmpty),
      m_proxyPort(0),
      m_proxyUser(kEmpty),
      m_proxyPassword(kEmpty),
      m_ipv6(false) {
  if (location == nullptr || location[0] == '\0') {
    QDXC_DESIGN_ERROR("empty location for service name");
  }
  m_text = CopyText(location);
  // The working copy is cut up by writing '\0' at the separators, so the parts can point into it
  // while m_location stays whole.
  m_work = CopyText(location);
  m_location = m_text.get();

  char* work = m_work.get();
  m_scheme = work;
  char* colon = strchr(work, ':');
  if (colon == nullptr) {
    // Without ':', the whole text is the scheme and the host stays empty with port 0.
    return;
  }
  *colon = '\0';
  if (strncmp(colon + 1, "//", 2) != 0) {
    QDXC_RUNTIME_ERROR("Invalid location");
  }
  // Skips the "://" confirmed just above.
  char* rest = colon + 3;
  if (IsIPv6Scheme(m_scheme)) {
    ParseIPv6HostAndPort(rest);
    return;
  }
  ParseHostAndPort(rest);
  if (IsSocksScheme(m_scheme)) {
    // Any scheme beginning with "socks" is taken as a proxy, so an unknown one such as "socks6" is
    // rejected here.
    if (!IsKnownProxyType(m_scheme)) {
      QDXC_RUNTIME_ERROR("Invalid proxy type");
    }
    m_proxyType = m_scheme;
    ParseProxy();
  }
}

CServiceName::~CServiceName() = default;

// An IPv6 address is written bare: the last ':' separates the port.
void CServiceName::ParseIPv6HostAndPort(char* rest) {
  m_ipv6 = true;
  char* lastColon = strrchr(rest, ':');
  if (lastColon == nullptr) {
    QDXC_DESIGN_ERROR("Invalid ipv6 service name");
  }
  *lastColon = '\0';
  m_host = rest;
  m_port = ReadNumber(lastColon + 1);
}

void CServiceName::ParseHostAndPort(char* rest) {
  m_host = rest;
  char* end = rest + strcspn(rest, ":/");
  if (*end == ':') {
    *end = '\0';
    char* portText = end + 1;
    // The port ends at the next '/', and ReadNumber stops at the first non-digit anyway.
    end = portText + strcspn(portText, "/");
    m_port = ReadNumber(portText);
  }
  if (*end == '/') {
    *end = '\0';
    m_proxy = end + 1;
  }
}

// [user[:password]@]host:port; only the first ':' of the user part splits, so
// a password may hold ':' and '/' but no '@'.
void CServiceName::ParseProxy() {
  // A separate copy lets the proxy text be cut up while m_proxy itself stays whole.
  m_proxyWork = CopyText(m_proxy);
  char* text = m_proxyWork.get();
  char* at = strchr(text, '@');
  if (at != nullptr) {
    *at = '\0';
    m_proxyUser = text;
    char* colon = strchr(text, ':');
    if (colon != nullptr) {
      *colon = '\0';
      m_proxyPassword = colon + 1;
    }
    // For "u:p@ph:1080" the user is "u", the password is "p", the host is "ph" and the port is
    // 1080.
    text = at + 1;
  }
  m_proxyHost = text;
  char* end = text + strcspn(text, ":/");
  if (*end == ':') {
    m_proxyPort = ReadNumber(end + 1);
  }
  *end = '\0';
  // A missing or non-numeric proxy port reads as 0 and is rejected.
  if (m_proxyPort == 0) {
    QDXC_RUNTIME_ERROR("Invalid proxy");
  }
}
