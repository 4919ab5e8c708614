// A select reactor whose loop the test drives on its own thread: each Step
// refreshes the clock (a manual one, normally), fires due timers and handles
// queued events, as one loop pass does after its wait.
#ifndef QDXC_TESTS_SUPPORT_STEPREACTOR_H
#define QDXC_TESTS_SUPPORT_STEPREACTOR_H

#include "event/SelectReactor.h"

class CStepReactor : public CSelectReactor {
 public:
  explicit CStepReactor(CClockSource* clock) : CSelectReactor(clock) {}

  void Step() {
    RefreshClock();
    CheckTimer();
    DispatchEvents();
  }
};

#endif
