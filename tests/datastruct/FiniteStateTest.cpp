#include <gtest/gtest.h>

#include <csignal>
#include <utility>
#include <vector>

#include "datastruct/FiniteState.h"
#include "support/CaptureLogger.h"
#include "support/ChildProcess.h"
#include "support/SourceLine.h"

namespace {

char kIdle[] = "idle";
char kBusy[] = "busy";
char kDone[] = "done";
char* g_names[] = {kIdle, kBusy, kDone};

// Records every move the machine announces, with the state it is still in.
class CRecordingMachine : public CFiniteState {
 public:
  CRecordingMachine(int* masks, int initial) : CFiniteState(3, masks, g_names, initial) {}
  void shiftAction(int from, int to) override {
    m_moves.push_back({from, to});
    m_stateDuringAction = getState();
  }
  std::vector<std::pair<int, int>> m_moves;
  int m_stateDuringAction = -1;
};

TEST(FiniteStateTest, MovesOnlyAlongAllowedTransitions) {
  // 0 may go to 2 only; 2 may go to 0 and 1 and (uselessly) to itself.
  int masks[] = {1 << 2, 0, (1 << 0) | (1 << 1) | (1 << 2)};
  CRecordingMachine machine(masks, 0);
  EXPECT_FALSE(machine.shiftState(1));
  EXPECT_TRUE(machine.m_moves.empty());
  EXPECT_TRUE(machine.shiftState(2));
  EXPECT_EQ(machine.m_stateDuringAction, 0);
  EXPECT_EQ(machine.getState(), 2);
  EXPECT_FALSE(machine.shiftState(2));  // same state, although its bit is set
  EXPECT_FALSE(machine.shiftState(3));
  EXPECT_FALSE(machine.shiftState(-1));
  EXPECT_TRUE(machine.shiftState(1));
  EXPECT_FALSE(machine.shiftState(0));  // state 1 allows nothing
  std::vector<std::pair<int, int>> expected = {{0, 2}, {2, 1}};
  EXPECT_EQ(machine.m_moves, expected);
}

TEST(FiniteStateTest, BitThirtyOneAllowsTheLastOfThirtyTwoStates) {
  int masks[32] = {};
  masks[0] = static_cast<int>(1u << 31);
  char* names[32] = {};
  CFiniteState machine(32, masks, names, 0);
  EXPECT_TRUE(machine.shiftState(31));
  EXPECT_EQ(machine.getState(), 31);
}

TEST(FiniteStateTest, InvalidMachineIsADesignStop) {
  struct Case {
    int count;
    int initial;
  };
  const Case cases[] = {{33, 0}, {3, 3}, {3, -1}};
  std::string expected =
      StopText("DesignError", "invalid finite state machine", "src/datastruct/FiniteState.cpp",
               "\"invalid finite state machine\"");
  for (const Case& c : cases) {
    ChildResult r = RunInChild([&] {
      int masks[33] = {};
      char* names[33] = {};
      CFiniteState machine(c.count, masks, names, c.initial);
    });
    EXPECT_TRUE(r.signaled) << c.count << " " << c.initial;
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_EQ(r.out, expected);
  }
}

TEST(FiniteStateTest, OutputMarksTheCurrentState) {
  int masks[] = {1 << 1, 0, 0};
  CFiniteState machine(3, masks, g_names, 0);
  ASSERT_TRUE(machine.shiftState(1));
  CCaptureLogger logger;
  machine.output(&logger, 0);
  EXPECT_EQ(logger.Text(), "\nCFiniteState\n\tidle\n\tbusy*\n\tdone");
  // "\n", the name, then per state "\n", "\t" and its name; the mark follows
  // at the plain output's level.
  ASSERT_EQ(logger.m_entries.size(), 12u);
  EXPECT_EQ(logger.m_entries[8].text, "*");
  EXPECT_EQ(logger.m_entries[8].level, 7);
  EXPECT_EQ(logger.m_entries[7].level, 0);
}

}  // namespace
