#include "socksnetwork/SocksNegotiation.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "socksnetwork/SocksInfo.h"
#include "socksnetwork/SocksWait.h"

namespace {

constexpr size_t kSocks4RequestSize = 262;
constexpr size_t kSocks4UserIdSize = 254;
constexpr size_t kSocks5MaxField = 255;
// The longest SOCKS 5 message: authentication with two 255-byte fields.
constexpr size_t kSocks5RequestSize = 3 + 2 * kSocks5MaxField;

constexpr unsigned char kSocks4Granted = 90;
constexpr unsigned char kSocks5NoAuthentication = 0;
constexpr unsigned char kSocks5Gssapi = 1;
constexpr unsigned char kSocks5UserPassword = 2;
constexpr unsigned char kSocks5NoAcceptableMethod = 255;
constexpr unsigned char kSocks5AddressIPv4 = 1;
constexpr unsigned char kSocks5AddressName = 3;
constexpr unsigned char kSocks5AddressIPv6 = 4;

constexpr char kSocks5ReplyLost[] = "Failed to receive SOCKS5 connect request ack.";

size_t LengthOf(const char* text) { return text == nullptr ? 0 : strlen(text); }

void PutPort(unsigned char* at, int port) {
  at[0] = static_cast<unsigned char>((port >> 8) & 0xff);
  at[1] = static_cast<unsigned char>(port & 0xff);
}

int PortAt(const unsigned char* at) { return (at[0] << 8) | at[1]; }

// Waits until the proxy can take data, then sends it whole; false (with the
// error number recorded) otherwise. MSG_NOSIGNAL: a proxy that has gone
// away gives an error, never SIGPIPE.
bool SendToProxy(int descriptor, const void* data, size_t length) {
  if (socket_ready(-1, descriptor, GetSocksWaitMs()) != kSocketWritable) {
    RecordProxyErrorCode();
    return false;
  }
  ssize_t sent;
  do {
    sent = send(descriptor, data, length, MSG_NOSIGNAL);
  } while (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
  if (sent != static_cast<ssize_t>(length)) {
    RecordProxyErrorCode();
    return false;
  }
  return true;
}

bool ReadFromProxy(int descriptor, unsigned char* buffer, int length) {
  int received = 0;
  return blockread_all(descriptor, reinterpret_cast<char*>(buffer), length, &received,
                       GetSocksWaitMs()) == 0 &&
         received == length;
}

// The last IPv4 address that name resolution gives for host.
bool ResolveLastIPv4(const char* host, unsigned char address[4]) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
    return false;
  }
  const addrinfo* last = found;
  while (last->ai_next != nullptr) {
    last = last->ai_next;
  }
  memcpy(address, &reinterpret_cast<const sockaddr_in*>(last->ai_addr)->sin_addr, 4);
  freeaddrinfo(found);
  return true;
}

const char* Socks4Refusal(unsigned char code) {
  switch (code) {
    case 91:
      return "request rejected or failed.";
    case 92:
      return "request rejected because SOCKS server cannot connect to identd on the client.";
    case 93:
      return "request rejected because the client program and identd report different "
             "user-ids.";
    default:
      return "Unknown.";
  }
}

int ReadSocks4Reply(int descriptor, bool protocol4a) {
  unsigned char reply[8];
  if (!ReadFromProxy(descriptor, reply, sizeof reply) || reply[0] != 0) {
    return SOCKS_FAILED;
  }
  if (reply[1] == kSocks4Granted) {
    SetProxyInfo("%s", protocol4a ? "SOCKS4a request granted.\n" : "SOCKS4 request granted.\n");
    return SOCKS_CONNECTED;
  }
  SetProxyInfo("Can't complete SOCKS4 connection to %d.%d.%d.%d:%d. (%d), %s", reply[4], reply[5],
               reply[6], reply[7], PortAt(reply + 2), reply[1], Socks4Refusal(reply[1]));
  return SOCKS_FAILED;
}

// Sends the method offer and reads the proxy's selection; the selected
// method, or -1 with *result set.
int SelectSocks5Method(int descriptor, bool userGiven, int* result) {
  unsigned char offer[4] = {5, 1, kSocks5NoAuthentication, 0};
  if (userGiven) {
    offer[1] = 2;
    offer[3] = kSocks5UserPassword;
  }
  *result = SOCKS_FAILED;
  if (!SendToProxy(descriptor, offer, 2u + offer[1])) {
    return -1;
  }
  int ready = socket_ready(descriptor, -1, GetSocksWaitMs());
  if (ready == -1) {
    SetProxyInfo("SOCKS5 nothing to read");
    return -1;
  }
  if (ready == 0) {
    SetProxyInfo("SOCKS5 read timeout");
    *result = SOCKS_NO_METHOD_REPLY;
    return -1;
  }
  if ((ready & kSocketError) != 0) {
    SetProxyInfo("SOCKS5 read error occured");
    *result = SOCKS_WAIT_ERROR;
    return -1;
  }
  unsigned char selection[2];
  if (!ReadFromProxy(descriptor, selection, sizeof selection)) {
    SetProxyInfo("Unable to receive initial SOCKS5 response.");
    return -1;
  }
  if (selection[0] != 5) {
    SetProxyInfo("Received invalid version in initial SOCKS5 response.");
    return -1;
  }
  return selection[1];
}

// Appends text after a one-byte length; returns the new length.
size_t PutCounted(unsigned char* request, size_t length, const char* text) {
  size_t textLength = strlen(text);
  request[length++] = static_cast<unsigned char>(textLength);
  memcpy(request + length, text, textLength);
  return length + textLength;
}

// RFC 1929: version 1, then user and password each with a one-byte length.
bool AuthenticateSocks5(int descriptor, const char* user, const char* password) {
  unsigned char request[kSocks5RequestSize];
  // Without both fields, both lengths are 0.
  bool both = user != nullptr && password != nullptr;
  size_t length = 0;
  request[length++] = 1;
  length = PutCounted(request, length, both ? user : "");
  length = PutCounted(request, length, both ? password : "");
  if (!SendToProxy(descriptor, request, length)) {
    return false;
  }
  unsigned char answer[2];
  if (!ReadFromProxy(descriptor, answer, sizeof answer)) {
    SetProxyInfo("Unable to receive SOCKS5 sub-negotiation response.");
    return false;
  }
  if (answer[1] != 0) {
    SetProxyInfo("User was rejected by the SOCKS5 server (%d %d).", answer[0], answer[1]);
    return false;
  }
  return true;
}

// After the method selection: SOCKS_CONNECTED to go on, else the result.
int AfterMethodSelection(int descriptor, int method, const char* user, const char* password) {
  bool userGiven = user != nullptr && user[0] != '\0';
  switch (method) {
    case kSocks5NoAuthentication:
      return SOCKS_CONNECTED;
    case kSocks5UserPassword:
      return AuthenticateSocks5(descriptor, user, password) ? SOCKS_CONNECTED : SOCKS_FAILED;
    case kSocks5Gssapi:
      SetProxyInfo("SOCKS5 GSSAPI per-message authentication is not supported.");
      return SOCKS_FAILED;
    case kSocks5NoAcceptableMethod:
      SetProxyInfo(userGiven ? "No authentication method was acceptable."
                             : "No authentication method was acceptable. (It is quite likely "
                               "that the SOCKS5 server wanted a username/password, since none "
                               "was supplied to the server on this connection.)");
      return SOCKS_FAILED;
    default:
      SetProxyInfo("Undocumented SOCKS5 mode attempted to be used by server.");
      return SOCKS_FAILED;
  }
}

// The connect request: the name for the proxy to resolve, or the locally
// resolved IPv4 address. Returns its length, or 0 when resolution failed.
size_t BuildSocks5Connect(unsigned char* request, const char* host, int port, bool resolveLocally) {
  size_t length = 0;
  request[length++] = 5;
  request[length++] = 1;
  request[length++] = 0;
  if (resolveLocally) {
    request[length++] = kSocks5AddressIPv4;
    if (!ResolveLastIPv4(host, request + length)) {
      return 0;
    }
    length += 4;
  } else {
    size_t hostLength = strlen(host);
    request[length++] = kSocks5AddressName;
    request[length++] = static_cast<unsigned char>(hostLength);
    memcpy(request + length, host, hostLength);
    length += hostLength;
  }
  PutPort(request + length, port);
  return length + 2;
}

// The length of a connect reply from its first 5 bytes; 0 for an unknown
// address type.
int Socks5ReplyLength(const unsigned char* reply) {
  switch (reply[3]) {
    case kSocks5AddressIPv4:
      return 4 + 4 + 2;
    case kSocks5AddressName:
      return 4 + 1 + reply[4] + 2;
    case kSocks5AddressIPv6:
      return 4 + 16 + 2;
    default:
      return 0;
  }
}

// Reads the connect reply to its exact length, so that no byte of it is
// left for the channel and no byte of the front's stream is taken.
int ReadSocks5Reply(int descriptor) {
  // The longest reply: a 255-character name. Zeros stand for bytes a short
  // refusal does not have.
  unsigned char reply[4 + 1 + 255 + 2] = {};
  const int kHead = 5;  // up to the name's length byte
  if (!ReadFromProxy(descriptor, reply, kHead)) {
    SetProxyInfo(kSocks5ReplyLost);
    return SOCKS_FAILED;
  }
  if (reply[0] != 5) {
    SetProxyInfo("SOCKS5 reply has wrong version, version should be 5.");
    return SOCKS_FAILED;
  }
  int length = Socks5ReplyLength(reply);
  if (length == 0 && reply[1] == 0) {
    // The length of the rest is unknown; its bytes would reach the channel.
    SetProxyInfo("SOCKS5 reply has an unknown address type (%d).", reply[3]);
    return SOCKS_FAILED;
  }
  if (length == 0) {
    length = 10;  // a refusal: read as far as its text needs
  }
  if (!ReadFromProxy(descriptor, reply + kHead, length - kHead)) {
    SetProxyInfo(kSocks5ReplyLost);
    return SOCKS_FAILED;
  }
  if (reply[1] != 0) {
    SetProxyInfo("Can't complete SOCKS5 connection to %d.%d.%d.%d:%d. (%d)", reply[4], reply[5],
                 reply[6], reply[7], PortAt(reply + 8), reply[1]);
    return SOCKS_FAILED;
  }
  return SOCKS_CONNECTED;
}

}  // namespace

int socks4_connect(int descriptor, const char* user, const char* host, int port, bool protocol4a) {
  unsigned char request[kSocks4RequestSize];
  request[0] = 4;
  request[1] = 1;
  PutPort(request + 2, port);
  if (protocol4a) {
    const unsigned char invalidAddress[4] = {0, 0, 0, 1};
    memcpy(request + 4, invalidAddress, 4);
  } else if (!ResolveLastIPv4(host, request + 4)) {
    RecordProxyErrorCode();
    return SOCKS_RESOLVE_FAILED;
  }
  char userId[kSocks4UserIdSize] = "";
  socks_strlcat(userId, user == nullptr ? "" : user, sizeof userId);
  size_t userLength = strlen(userId);
  memcpy(request + 8, userId, userLength + 1);
  size_t length = 9 + userLength;
  size_t hostLength = protocol4a ? strlen(host) + 1 : 0;
  bool hostApart = length + hostLength > kSocks4RequestSize;
  if (protocol4a && !hostApart) {
    memcpy(request + length, host, hostLength);
    length += hostLength;
  }
  if (!SendToProxy(descriptor, request, length) ||
      (hostApart && !SendToProxy(descriptor, host, hostLength))) {
    return SOCKS_FAILED;
  }
  return ReadSocks4Reply(descriptor, protocol4a);
}

int socks5_connect(int descriptor, const char* user, const char* password, const char* host,
                   int port, bool resolveLocally) {
  if (!resolveLocally && strlen(host) > kSocks5MaxField) {
    return SOCKS_HOST_TOO_LONG;
  }
  if (LengthOf(user) > kSocks5MaxField || LengthOf(password) > kSocks5MaxField) {
    SetProxyInfo("SOCKS5 user name or password is longer than 255 bytes.");
    return SOCKS_FAILED;
  }
  int result = SOCKS_FAILED;
  int method = SelectSocks5Method(descriptor, user != nullptr && user[0] != '\0', &result);
  if (method < 0) {
    return result;
  }
  result = AfterMethodSelection(descriptor, method, user, password);
  if (result != SOCKS_CONNECTED) {
    return result;
  }
  unsigned char request[kSocks5RequestSize];
  size_t length = BuildSocks5Connect(request, host, port, resolveLocally);
  if (length == 0) {
    RecordProxyErrorCode();
    return SOCKS_RESOLVE_FAILED;
  }
  if (!SendToProxy(descriptor, request, length)) {
    return SOCKS_FAILED;
  }
  return ReadSocks5Reply(descriptor);
}
