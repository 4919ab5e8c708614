/*
 * Carries datagrams between one socket and one peer address. Reads peek at the sender first and
 * consume only the peer's datagram. A datagram from another sender is dropped on a client channel
 * and left on a server's shared socket for that sender's channel. A server channel reaches the
 * socket and sender registry through a shared pointer and removes its peer from the registry when
 * destroyed. Only a client channel closes its socket.
 */
#include "ptopudpnetwork/PTOPUdpChannel.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ptopudpnetwork/PTOPUdpSenderRegistry.h"
#include "ptopudpnetwork/PTOPUdpServer.h"
#include "utility/Stop.h"

namespace {

// EINTR counts as "nothing now" (0) rather than as an error.
bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  // Byte-wise comparison covers the padding too, so both addresses must be zero-filled, as the
  // client and Accept build them.
  return memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

CPTOPUdpChannel::CPTOPUdpChannel(int descriptor, const sockaddr_in& peer, CPTOPUdpServer* owner)
    : CChannel(CT_PTOPUDP, descriptor),
      m_peer(peer),
      m_registry(owner == nullptr ? nullptr : owner->GetRegistry()),
      m_remoteName{} {
  int on = 1;
  if (setsockopt(descriptor, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) < 0) {
    QDXC_RUNTIME_ERROR("Can not setsockopt\n");
  }
}

CPTOPUdpChannel::~CPTOPUdpChannel() {
  if (m_registry != nullptr) {
    // Frees the key, so the server's Accept may register this sender again.
    m_registry->Remove(m_peer);
  }
}

const char* CPTOPUdpChannel::GetRemoteName() {
  // Cleared first, so a failed lookup returns an empty text.
  m_remoteName[0] = '\0';
  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  if (getpeername(GetDescriptor(), reinterpret_cast<sockaddr*>(&peer), &size) == 0 &&
      peer.sin_family == AF_INET) {
    inet_ntop(AF_INET, &peer.sin_addr, m_remoteName, sizeof m_remoteName);
  }
  return m_remoteName;
}

int CPTOPUdpChannel::ReadImp(int size, char* buffer) {
  const size_t room = static_cast<size_t>(size < 0 ? 0 : size);
  sockaddr_in sender{};
  socklen_t senderSize = sizeof sender;
  // Peeking leaves the datagram queued whoever sent it.
  const ssize_t peeked = recvfrom(GetDescriptor(), buffer, room, MSG_PEEK,
                                  reinterpret_cast<sockaddr*>(&sender), &senderSize);
  if (peeked < 0) {
    return WouldBlock() ? 0 : -1;
  }
  if (!SameAddress(sender, m_peer)) {
    if (!IsServerChannel()) {
      char dropped;
      // A one-byte recv discards the whole datagram, since UDP drops whatever does not fit.
      recv(GetDescriptor(), &dropped, sizeof dropped, 0);
    }
    return 0;
  }
  // A datagram longer than room is cut to room bytes. A zero-length one gives 0 here and so -1.
  const ssize_t received = recv(GetDescriptor(), buffer, room, 0);
  if (received > 0) {
    return static_cast<int>(received);
  }
  return received < 0 && WouldBlock() ? 0 : -1;
}

int CPTOPUdpChannel::WriteImp(int length, char* data) {
  const ssize_t sent =
      sendto(GetDescriptor(), data, static_cast<size_t>(length < 0 ? 0 : length), MSG_NOSIGNAL,
             reinterpret_cast<const sockaddr*>(&m_peer), sizeof m_peer);
  if (sent > 0) {
    return static_cast<int>(sent);
  }
  return sent < 0 && WouldBlock() ? 0 : -1;
}

bool CPTOPUdpChannel::DisconnectImp() {
  if (!IsServerChannel()) {
    // A server channel leaves the shared socket open; the registry closes it.
    close(GetDescriptor());
  }
  return false;
}
