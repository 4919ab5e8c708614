#include "tcpnetwork/TcpChannel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "network/SocketUtil.h"
#include "utility/Stop.h"

namespace {

// The result of one recv or send: a positive count as it is, 0 moved (the
// peer closed) or a failure as -1, and "try again later" as 0.
int MoveResult(ssize_t moved) {
  if (moved > 0) {
    return static_cast<int>(moved);
  }
  if (moved < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    return 0;
  }
  return -1;
}

}  // namespace

CTcpChannel::CTcpChannel(int descriptor) : CChannel(CT_STREAM, descriptor), m_remoteName{} {
  if (!SetNonBlocking(descriptor)) {
    QDXC_RUNTIME_ERROR("Can not set FIONBIO\n");
  }
}

CTcpChannel::~CTcpChannel() = default;

const char* CTcpChannel::GetRemoteName() {
  m_remoteName[0] = '\0';
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  if (getpeername(GetDescriptor(), reinterpret_cast<sockaddr*>(&peer), &size) != 0) {
    return m_remoteName;
  }
  if (peer.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr, m_remoteName,
              sizeof m_remoteName);
  } else if (peer.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, m_remoteName,
              sizeof m_remoteName);
  }
  return m_remoteName;
}

int CTcpChannel::ReadImp(int size, char* buffer) {
  return MoveResult(recv(GetDescriptor(), buffer, static_cast<size_t>(size < 0 ? 0 : size), 0));
}

// MSG_NOSIGNAL: a peer that has closed gives an error result, never SIGPIPE.
int CTcpChannel::WriteImp(int length, char* data) {
  return MoveResult(
      send(GetDescriptor(), data, static_cast<size_t>(length < 0 ? 0 : length), MSG_NOSIGNAL));
}

bool CTcpChannel::AvailableImp() { return true; }

bool CTcpChannel::DisconnectImp() {
  close(GetDescriptor());
  return false;
}

bool CTcpChannel::CheckConnectionImp() { return true; }
