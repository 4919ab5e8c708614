// The descriptors one reactor pass waits on, with the directions asked for
// each, and their readiness after the wait. Any descriptor number works; an
// invalid, failed or hung-up descriptor counts as ready in every direction
// it was asked for, so its handler finds out by reading or writing.
#ifndef QDXC_EVENT_POLLSET_H
#define QDXC_EVENT_POLLSET_H

#include <poll.h>

#include <cstddef>
#include <vector>

class CPollSet {
 public:
  void Clear();
  // Descriptors below 1 are ignored.
  void AddRead(int fd) { Add(fd, POLLIN); }
  void AddWrite(int fd) { Add(fd, POLLOUT); }
  // One poll of at most timeoutMs; its result (-1 when interrupted).
  int Wait(int timeoutMs);
  bool IsReadable(int fd) const { return IsReady(fd, POLLIN); }
  bool IsWritable(int fd) const { return IsReady(fd, POLLOUT); }
  std::size_t Size() const { return m_fds.size(); }

 private:
  // Descriptors below this are found through a table, others by a scan.
  static const int kTableLimit = 65536;

  void Add(int fd, short direction);
  const pollfd* Find(int fd) const;
  bool IsReady(int fd, short direction) const;

  std::vector<pollfd> m_fds;
  std::vector<int> m_slotOfFd;  // descriptor -> index in m_fds + 1; 0 for none
};

#endif
