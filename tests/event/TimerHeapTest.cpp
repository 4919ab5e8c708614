/*
 * Table-driven tests of CTimerHeap. Each case builds a fresh heap at its base time with three
 * handlers, A, B and C, that share one log string and one pass-time variable; steps then set or
 * kill timers, change what a handler does when fired, run Expire passes and check how many nodes
 * the heap holds. Every firing appends handler name, timer id and the pass offset from base, and
 * the whole log is compared with the case's expected string at the end. A second test checks
 * CheckExpire against the time last given to SyncTime.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "event/EventHandler.h"
#include "event/TimerHeap.h"

namespace {

// What a handler does when one of its timers fires.
enum TOnFire { kNothing, kKillSelf, kKillAll };

class CTimerLogHandler : public CEventHandler {
 public:
  CTimerLogHandler(char name, CTimerHeap& heap, std::string& log, unsigned int& passTime)
      : CEventHandler(nullptr), m_name(1, name), m_heap(heap), m_log(log), m_passTime(passTime) {}

  // The logged time is m_passTime, which the runner sets before each Expire, so entries show the
  // offset from base, not the heap's own clock. kKillSelf removes the firing id and kKillAll
  // passes id 0, which removes every timer of this handler.
  void OnTimer(int timerId) override {
    m_log += m_name + std::to_string(timerId) + "@" + std::to_string(m_passTime) + " ";
    if (m_onFire == kKillSelf) {
      m_heap.RemoveTimer(this, timerId);
    } else if (m_onFire == kKillAll) {
      m_heap.RemoveTimer(this, 0);
    }
  }

  // Set by an 'A' step, whose id field carries the TOnFire value.
  TOnFire m_onFire = kNothing;

 private:
  std::string m_name;
  CTimerHeap& m_heap;
  std::string& m_log;
  // These refer to the runner's locals, so handlers must not outlive one case.
  unsigned int& m_passTime;
};

// One step of a case: 'S' set a timer as the dispatcher does (remove, then
// register; value = interval), 'K' kill (id 0 = all), 'A' set the handler's
// action on firing, 'P' pass at base + value, 'N' expect value nodes held.
struct TStep {
  char op;
  char handler;
  int id;
  unsigned int value;
};

struct TTimerCase {
  const char* name;
  unsigned int base;
  std::vector<TStep> steps;
  const char* fired;  // "<handler><id>@<pass time after base> ..."
};

// Worked cases: a periodic timer of 1000 firing late at 3500 is next due at 4500, not 4000; at a
// pass at 300, due times 100, 200, 300 fire as B2, A3, A1; an interval-0 timer fires three times
// per pass because three nodes are held when the pass starts; with base 0xFFFFFF00 the pass at
// offset 1000 wraps to 744 and still fires A1.
const TTimerCase kCases[] = {
    {"periodic, counted from the pass that fired it",
     0,
     {{'S', 'A', 1, 1000},
      {'P', 0, 0, 999},
      {'P', 0, 0, 1000},
      {'P', 0, 0, 1999},
      {'P', 0, 0, 2000},
      {'P', 0, 0, 3500},
      {'P', 0, 0, 4499},
      {'P', 0, 0, 4500}},
     "A1@1000 A1@2000 A1@3500 A1@4500 "},
    {"earlier expiry fires first within a pass",
     0,
     {{'S', 'A', 1, 300}, {'S', 'B', 2, 100}, {'S', 'A', 3, 200}, {'P', 0, 0, 300}},
     "B2@300 A3@300 A1@300 "},
    {"killed in its own OnTimer: re-armed first, so it stops",
     0,
     {{'A', 'A', kKillSelf, 0},
      {'S', 'A', 1, 100},
      {'P', 0, 0, 100},
      {'N', 0, 0, 1},
      {'P', 0, 0, 200},
      {'N', 0, 0, 0},
      {'P', 0, 0, 300}},
     "A1@100 "},
    {"KillTimer(0) inside OnTimer kills the handler's other timers",
     0,
     {{'A', 'A', kKillAll, 0},
      {'S', 'A', 1, 100},
      {'S', 'A', 2, 300},
      {'S', 'B', 1, 300},
      {'P', 0, 0, 100},
      {'P', 0, 0, 300}},
     "A1@100 B1@300 "},
    {"KillTimer(0) leaves other handlers' timers alone",
     0,
     {{'S', 'A', 1, 100},
      {'S', 'A', 2, 150},
      {'S', 'B', 1, 100},
      {'K', 'A', 0, 0},
      {'P', 0, 0, 200}},
     "B1@200 "},
    {"setting an id again replaces the timer",
     0,
     {{'S', 'A', 1, 100}, {'S', 'A', 1, 250}, {'P', 0, 0, 100}, {'P', 0, 0, 250}, {'P', 0, 0, 400}},
     "A1@250 "},
    {"only removed nodes due: dropped, nobody called",
     0,
     {{'S', 'A', 1, 100},
      {'S', 'B', 1, 100},
      {'K', 'A', 1, 0},
      {'K', 'B', 0, 0},
      {'N', 0, 0, 2},
      {'P', 0, 0, 100},
      {'N', 0, 0, 0}},
     ""},
    {"interval 0 fires at most once per node held at the start of a pass",
     0,
     {{'S', 'A', 1, 0}, {'S', 'B', 1, 1000}, {'S', 'C', 1, 1000}, {'P', 0, 0, 0}, {'P', 0, 0, 1}},
     "A1@0 A1@0 A1@0 A1@1 A1@1 A1@1 "},
    {"the millisecond clock wraps between base and pass",
     0xFFFFFF00u,
     {{'S', 'A', 1, 1000},
      {'P', 0, 0, 999},
      {'P', 0, 0, 1000},
      {'P', 0, 0, 1999},
      {'P', 0, 0, 2000}},
     "A1@1000 A1@2000 "},
    {"rebase after a day: overdue timers fire at once, later ones keep their delay",
     5,
     {{'S', 'A', 1, 1000},
      {'S', 'B', 1, 100000000},
      {'S', 'C', 1, 86400000},
      {'K', 'C', 1, 0},
      {'P', 0, 0, 86400001},
      {'N', 0, 0, 2},
      {'P', 0, 0, 86401000},
      {'P', 0, 0, 86401001},
      {'P', 0, 0, 99999999},
      {'P', 0, 0, 100000000}},
     "A1@86400001 A1@86401001 A1@99999999 B1@100000000 "},
    {"rebase on a wrapped clock keeps every due time",
     0xFFFFFFFFu,
     {{'S', 'A', 1, 86400000},
      {'P', 0, 0, 86400000},
      {'P', 0, 0, 86400001},
      {'P', 0, 0, 172800000},
      {'P', 0, 0, 172800001}},
     "A1@86400000 A1@172800000 "},
};

TEST(TimerHeapTest, FiringSequences) {
  for (const TTimerCase& c : kCases) {
    SCOPED_TRACE(c.name);
    CTimerHeap heap(c.base);
    std::string log;
    unsigned int passTime = 0;
    std::vector<std::unique_ptr<CTimerLogHandler>> handlers;
    for (char name : {'A', 'B', 'C'}) {
      handlers.emplace_back(new CTimerLogHandler(name, heap, log, passTime));
    }
    for (const TStep& step : c.steps) {
      // Steps with handler 0, such as 'P' and 'N', get no handler; 'A' to 'C' index 0 to 2.
      CTimerLogHandler* handler = step.handler ? handlers[step.handler - 'A'].get() : nullptr;
      switch (step.op) {
        case 'S':
          // Removing before registering is what makes setting an id again replace the old timer
          // instead of adding a second one.
          heap.RemoveTimer(handler, step.id);
          heap.RegisterTimer(handler, step.id, static_cast<int>(step.value));
          break;
        case 'K':
          heap.RemoveTimer(handler, step.id);
          break;
        case 'A':
          handler->m_onFire = static_cast<TOnFire>(step.id);
          break;
        case 'P':
          passTime = step.value;
          // Unsigned addition, so base plus offset wraps past the 32-bit limit as the millisecond
          // clock does.
          heap.Expire(c.base + step.value);
          break;
        case 'N':
          // The count includes removed nodes that no pass has dropped yet, as the "only removed
          // nodes due" case shows: 2 before its pass, 0 after.
          EXPECT_EQ(heap.GetNodeCount(), step.value) << "after pass " << passTime;
          break;
      }
    }
    EXPECT_EQ(log, c.fired);
  }
}

// The timer is due at 1000 + 50 = 1050. After SyncTime(1049) even CheckExpire(99999) is false, and
// after SyncTime(1050) CheckExpire(0) is true, so only the synchronised time decides.
TEST(TimerHeapTest, CheckExpireLooksAtTheLastSynchronisation) {
  CTimerLogHandler* none = nullptr;
  CTimerHeap heap(1000);
  EXPECT_FALSE(heap.CheckExpire(0));
  heap.RegisterTimer(none, 1, 50);
  heap.SyncTime(1049);
  EXPECT_FALSE(heap.CheckExpire(99999));
  heap.SyncTime(1050);
  // A removed node still counts until an expiry pass drops it.
  EXPECT_TRUE(heap.CheckExpire(0));
  heap.Expire(1050);
  EXPECT_FALSE(heap.CheckExpire(0));
  EXPECT_EQ(heap.GetNodeCount(), 0u);
}

}  // namespace
