/*
 * Keeps the pollfd array passed to poll, plus a table from descriptor to 1-based slot, so lookups
 * below 65536 take constant time; larger descriptors fall back to a scan. Add merges the
 * directions of a repeated descriptor. Wait clears old readiness before each poll.
 */
#include "event/PollSet.h"

namespace {

std::size_t Index(int fd) { return static_cast<std::size_t>(fd); }

}  // namespace

void CPollSet::Clear() {
  for (const pollfd& entry : m_fds) {
    if (entry.fd < kTableLimit) {
      // Only the table entries in use are reset, so Clear costs one step per added descriptor, not
      // per table entry.
      m_slotOfFd[Index(entry.fd)] = 0;
    }
  }
  m_fds.clear();
}

void CPollSet::Add(int fd, short direction) {
  if (fd <= 0) {
    return;
  }
  pollfd* entry = const_cast<pollfd*>(Find(fd));
  if (entry == nullptr) {
    m_fds.push_back({fd, 0, 0});
    entry = &m_fds.back();
    if (fd < kTableLimit) {
      if (m_slotOfFd.size() <= Index(fd)) {
        m_slotOfFd.resize(Index(fd) + 1, 0);
      }
      // Stored as index + 1 because 0 marks an unused entry: the first descriptor added gets 1.
      m_slotOfFd[Index(fd)] = static_cast<int>(m_fds.size());
    }
  }
  entry->events = static_cast<short>(entry->events | direction);
}

const pollfd* CPollSet::Find(int fd) const {
  if (fd <= 0) {
    return nullptr;
  }
  if (fd < kTableLimit) {
    int slot = Index(fd) < m_slotOfFd.size() ? m_slotOfFd[Index(fd)] : 0;
    return slot == 0 ? nullptr : &m_fds[Index(slot - 1)];
  }
  for (const pollfd& entry : m_fds) {
    if (entry.fd == fd) {
      return &entry;
    }
  }
  return nullptr;
}

int CPollSet::Wait(int timeoutMs) {
  for (pollfd& entry : m_fds) {
    entry.revents = 0;
  }
  return poll(m_fds.data(), static_cast<nfds_t>(m_fds.size()), timeoutMs);
}

bool CPollSet::IsReady(int fd, short direction) const {
  const pollfd* entry = Find(fd);
  if (entry == nullptr || (entry->events & direction) == 0) {
    return false;
  }
  return (entry->revents & (direction | POLLERR | POLLHUP | POLLNVAL)) != 0;
}
