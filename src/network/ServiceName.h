// A parsed location text: scheme, host and port, and for the SOCKS schemes
// the user, password, host and port of the proxy to go through:
//   scheme://host[:port][/[user[:password]@]proxyhost:proxyport]
//   tcp6://ipv6address:port, ssl6://ipv6address:port
// Parsed once at construction; malformed texts stop the process.
#ifndef QDXC_NETWORK_SERVICENAME_H
#define QDXC_NETWORK_SERVICENAME_H

#include <memory>

class CServiceName {
 public:
  explicit CServiceName(const char* location);
  virtual ~CServiceName();
  CServiceName(const CServiceName&) = delete;
  CServiceName& operator=(const CServiceName&) = delete;

  // The whole text as passed.
  const char* GetLocation() const { return m_location; }
  // The text before the first ':' (the whole text when there is none).
  const char* GetScheme() const { return m_scheme; }
  const char* GetHost() const { return m_host; }
  int GetPort() const { return m_port; }
  // Everything after the '/' that ends host and port (unparsed).
  const char* GetProxy() const { return m_proxy; }
  // The scheme for the SOCKS schemes, else empty.
  const char* GetProxyType() const { return m_proxyType; }
  const char* GetProxyHost() const { return m_proxyHost; }
  int GetProxyPort() const { return m_proxyPort; }
  const char* GetProxyUser() const { return m_proxyUser; }
  const char* GetProxyPassword() const { return m_proxyPassword; }
  bool IsIPv6() const { return m_ipv6; }

 private:
  void ParseHostAndPort(char* rest);
  void ParseIPv6HostAndPort(char* rest);
  void ParseProxy();

  std::unique_ptr<char[]> m_text;       // copy of the location
  std::unique_ptr<char[]> m_work;       // cut into scheme, host, port, proxy part
  std::unique_ptr<char[]> m_proxyWork;  // copy of the proxy part, cut likewise

  const char* m_location;
  const char* m_scheme;
  const char* m_host;
  int m_port;
  const char* m_proxy;
  const char* m_proxyType;
  const char* m_proxyHost;
  int m_proxyPort;
  const char* m_proxyUser;
  const char* m_proxyPassword;
  bool m_ipv6;
};

#endif
