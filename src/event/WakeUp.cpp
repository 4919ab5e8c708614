#include "event/WakeUp.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

CWakeUp::CWakeUp() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (m_fd == 0) {
    // Descriptor 0 is never watched by a reactor: move it.
    const int moved = fcntl(m_fd, F_DUPFD_CLOEXEC, 1);
    close(m_fd);
    m_fd = moved;
  }
}

CWakeUp::~CWakeUp() {
  if (m_fd >= 0) {
    close(m_fd);
  }
}

bool CWakeUp::Spin(int microseconds) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
  for (;;) {
    for (int i = 0; i < 64; i++) {
      if (Taken()) {
        return true;
      }
      __builtin_ia32_pause();
    }
    if (std::chrono::steady_clock::now() >= end) {
      return Taken();
    }
  }
}

bool CWakeUp::Sleep() {
  int expected = kArmed;
  return m_state.compare_exchange_strong(expected, kSleeping, std::memory_order_seq_cst);
}

void CWakeUp::Disarm(bool readable) {
  m_state.store(kAwake, std::memory_order_relaxed);
  if (readable && m_fd >= 0) {
    uint64_t count;
    (void)!read(m_fd, &count, sizeof count);
  }
}

bool CWakeUp::Wake() {
  if (m_fd < 0) {
    return false;
  }
  // The work was handed over under a lock that the reactor takes when it
  // looks for work after arming: if it missed the work, its arming is
  // visible here. Only the first waker writes, and only to a reactor that is
  // in (or about to enter) its wait: a spinning one sees the change itself.
  if (m_state.load(std::memory_order_seq_cst) != kAwake &&
      m_state.exchange(kAwake, std::memory_order_seq_cst) == kSleeping) {
    const uint64_t one = 1;
    (void)!write(m_fd, &one, sizeof one);
  }
  return true;
}
