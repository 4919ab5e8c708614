/*
 * Collects non-blocking connects keyed by descriptor and polls them once for writability,
 * alongside a wake descriptor that can cut the wait short. It then hands out the sockets whose
 * connect really succeeded. A socket that is not handed out is closed, either by TakeNext as it
 * passes over it or by the destructor.
 */
#include "channelprotocol/ConnectPass.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

CConnectPass::~CConnectPass() {
  for (const auto& started : m_started) {
    close(started.first);
  }
}

void CConnectPass::Add(int descriptor, CAPISessionConnecter* front) {
  m_started[descriptor] = front;
}

bool CConnectPass::Wait(int waitMs, int wakeDescriptor) {
  std::vector<pollfd> watched;
  for (const auto& started : m_started) {
    watched.push_back(pollfd{started.first, POLLOUT, 0});
  }
  // Kept last so that watched.back() is the wake entry.
  watched.push_back(pollfd{wakeDescriptor, POLLIN, 0});  // negative: ignored
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  int ready;
  do {
    // The time left is computed afresh after each EINTR, so retries never extend the total wait;
    // an overdue deadline polls with 0.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    ready = poll(watched.data(), watched.size(), left.count() < 0 ? 0 : left.count());
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) {
    // Time-out or a poll error: nothing is marked writable, so TakeNext closes every socket.
    return true;
  }
  if (watched.back().revents != 0) {
    return false;
  }
  for (const pollfd& entry : watched) {
    // An error or hang-up counts as writable too: the connect has ended.
    if (entry.revents != 0) {
      m_writable.insert(entry.fd);
    }
  }
  return true;
}

bool CConnectPass::TakeNext(int* descriptor, CAPISessionConnecter** front) {
  while (!m_started.empty()) {
    auto first = m_started.begin();
    int candidate = first->first;
    CAPISessionConnecter* owner = first->second;
    m_started.erase(first);
    // Writability alone also follows a refused connect; getpeername succeeds only on a connected
    // socket.
    if (m_writable.count(candidate) != 0 && HasPeer(candidate)) {
      *descriptor = candidate;
      *front = owner;
      return true;
    }
    close(candidate);
  }
  return false;
}

// Only a connected socket has a peer address.
bool CConnectPass::HasPeer(int descriptor) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  return getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &size) == 0;
}
