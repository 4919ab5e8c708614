// Wakes a reactor thread out of its wait without a lost wake-up: the
// reactor arms the wake-up before it looks for work (queued events,
// records in the flows it publishes), waits with the wake-up descriptor in
// its poll set, and disarms after the wait. A thread that has just handed
// over work calls Wake: only while the reactor is armed does that cost a
// write to the descriptor; an awake reactor finds the work in its next
// pass anyway, since it arms again before it looks. A reactor that was busy
// a moment ago may first spin a little before it sleeps: a wake-up during
// the spin costs no system call on either side.
#ifndef QDXC_EVENT_WAKEUP_H
#define QDXC_EVENT_WAKEUP_H

#include <atomic>

class CWakeUp {
 public:
  CWakeUp();
  ~CWakeUp();
  CWakeUp(const CWakeUp&) = delete;
  CWakeUp& operator=(const CWakeUp&) = delete;

  // The descriptor to wait on for reading; -1 when none could be made (the
  // reactor then relies on its short wait).
  int GetFd() const { return m_fd; }
  bool Usable() const { return m_fd >= 0; }

  // On the reactor's thread, before it looks for work and waits.
  void Arm() { m_state.store(kArmed, std::memory_order_seq_cst); }
  // True once a waker has taken the arming: work was handed over.
  bool Taken() const { return m_state.load(std::memory_order_acquire) == kAwake; }
  // Spins up to microseconds while armed; true when a waker came meanwhile.
  bool Spin(int microseconds) const;
  // Just before the wait: false when a waker came first (then do not wait).
  bool Sleep();
  // On the reactor's thread after the wait; readable: the wait reported the
  // descriptor readable, whose count is then read away.
  void Disarm(bool readable);

  // From any thread after handing over work (under the lock that guards it);
  // false when there is no descriptor.
  bool Wake();

 private:
  enum : int { kAwake, kArmed, kSleeping };

  int m_fd;
  std::atomic<int> m_state{kAwake};
};

#endif
