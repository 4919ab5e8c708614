// The client side of the SOCKS 4 (with its 4A extension) and SOCKS 5
// (RFC 1928, user name and password per RFC 1929) connect negotiations, run
// on a socket already connected to the proxy. Each step waits at most
// GetSocksWaitMs() for the proxy; the outcome is a result code, with a text
// for most failures in GetProxyInfo() and the system error in
// GetProxyErrorCode().
#ifndef QDXC_SOCKSNETWORK_SOCKSNEGOTIATION_H
#define QDXC_SOCKSNETWORK_SOCKSNEGOTIATION_H

// Result codes of socks4_connect and socks5_connect.
enum TSocksResult {
  SOCKS_CONNECTED = 0,
  SOCKS_RESOLVE_FAILED = 1,   // local resolution of the front's address
  SOCKS_FAILED = 2,           // any other failure
  SOCKS_HOST_TOO_LONG = 3,    // SOCKS 5 front name over 255 characters
  SOCKS_NO_METHOD_REPLY = 4,  // SOCKS 5: no method selection in time
  SOCKS_WAIT_ERROR = 5,       // SOCKS 5: error condition while waiting for it
};

// Asks the proxy to connect to host:port. SOCKS 4 resolves host here and
// sends its address; SOCKS 4A sends the name for the proxy to resolve. user
// is the user id (at most 253 characters are sent).
int socks4_connect(int descriptor, const char* user, const char* host, int port, bool protocol4a);

// Asks the proxy to connect to host:port, offering user name and password
// authentication when a user is given. Without local resolution the proxy
// resolves host. A user or password over 255 bytes is refused before
// anything is sent, as its one-byte length could not carry it.
int socks5_connect(int descriptor, const char* user, const char* password, const char* host,
                   int port, bool resolveLocally);

#endif
