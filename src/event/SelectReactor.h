// The reactor of every library thread. One pass: one wait of at most 1 ms
// on the descriptors the handlers report, then input before output for each
// ready handler, handlers in registration order. The wait is a poll, so any
// descriptor number can be watched; SIGUSR1 sent to the thread (with a
// handler installed) cuts the wait short.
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
  CPollSet m_pollSet;
  int m_waitMs = 1;
};

#endif
