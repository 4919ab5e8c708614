// The reactor of every library thread. One pass: one wait of at most 1 ms
// on the descriptors the handlers report, then input before output for each
// ready handler, handlers in registration order. The wait is a poll, so any
// descriptor number can be watched. Posted and sent events and appends to
// a flow whose notify thread is the reactor cut the wait short through the
// dispatcher's wake-up descriptor, also when they arrive between the
// handlers' ids (the publish pass) and the wait; SIGUSR1 sent to the thread
// (with a handler installed) cuts it short too. A pass with events queued
// does not wait.
#ifndef QDXC_EVENT_SELECTREACTOR_H
#define QDXC_EVENT_SELECTREACTOR_H

#include "event/PollSet.h"
#include "event/Reactor.h"

class CSelectReactor : public CReactor {
 public:
  // Does not start the thread; the owner calls Create().
  explicit CSelectReactor(CClockSource* clock = nullptr);
  ~CSelectReactor() override;

  void DispatchIOs() override;

 protected:
  // Asks every handler for its ids and fills the set.
  void PrepareIds(CPollSet& pollSet);
  // Serves the handlers whose ids are negative or ready.
  void DispatchIO(CPollSet& pollSet);
  // The longest wait of one pass, 1 ms unless changed.
  void SetWaitMs(int waitMs) { m_waitMs = waitMs; }

 private:
  // How long a reactor that was busy in its last pass spins for handed-over
  // work before it sleeps.
  static const int kSpinBeforeWaitUs = 50;
  // How many passes in a row may skip the poll after a spun hand-over.
  static const int kMaxPassesWithoutPoll = 8;

  CPollSet m_pollSet;
  int m_waitMs = 1;
  bool m_busy = false;
  int m_passesWithoutPoll = 0;
};

#endif
