/*
 * Tests the monitor index machinery: how init reads LogLevel and the Use*Log settings into the
 * level and the ten switches, how registered indexes get report times aligned to the clock, how
 * handleOne reads the clock only every Nth call, and how each index kind and the event monitor
 * write probes to the probe logger. The fixture replaces the global wall clock and the probe
 * logger for each test. CMonitorIndex state is static and shared, so each test starts in a later
 * day and puts the logger and clock back when it ends.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/CaptureProbeLogger.h"
#include "support/ChildProcess.h"
#include "utility/EventMonitor.h"
#include "utility/LogSwitches.h"
#include "utility/MonitorIndexKinds.h"
#include "utility/ParameterMap.h"
#include "utility/Version.h"
#include "utility/WallClock.h"

namespace {

using Params = std::map<std::string, std::string>;

// Settings source backed by a map. An unknown name gives an empty string, and init treats that
// like an absent setting. The index argument is ignored.
class CMapParameters : public CParameterMap {
 public:
  explicit CMapParameters(std::map<std::string, std::string> values) : m_values(std::move(values)) {}
  const char* getConfig(const char* name, int* /*index*/) override {
    auto found = m_values.find(name);
    return found == m_values.end() ? "" : found->second.c_str();
  }

 private:
  std::map<std::string, std::string> m_values;
};

// The ten switches as a string of 0 and 1, in their order.
std::string Switches() {
  std::string bits;
// Each entry of the X-macro table appends its switch's state, so the string follows the order of
// LogSwitches.def.
#define X(name, level6, level5, level2to4) bits += (name) ? '1' : '0';
#include "utility/LogSwitches.def"
#undef X
  return bits;
}

void SetAllSwitches(unsigned char on) {
// Walks the same table and sets every switch to on.
#define X(name, level6, level5, level2to4) name = on;
#include "utility/LogSwitches.def"
#undef X
}

// Holds the wall clock at a time the test sets, counts the reads, and
// installs a capturing probe logger; everything is put back afterwards.
class MonitorTest : public ::testing::Test {
 protected:
  // The clock is replaced by a lambda that returns s_now and counts its reads in s_reads. A check
  // frequency of 1 makes every handleOne look at the clock.
  void SetUp() override {
    s_reads = 0;
    g_wallClock = [](struct timeval* now) {
      ++s_reads;
      now->tv_sec = s_now;
      now->tv_usec = 0;
    };
    CMonitorIndex::setProbeLogger(&m_logger);
    CMonitorIndex::setHandleCountCheckFrequncy(1);
    CMonitorIndex::handleOne();  // the gate's countdown back to 1
    // Every test starts in a later day than any earlier one, so report times
    // left by earlier tests are all due.
    s_base += 86400 * 10;
    m_logger.Clear();
  }
  void TearDown() override {
    CMonitorIndex::setProbeLogger(nullptr);
    g_wallClock = m_saved;
  }
  // Times are offsets from s_base, which moves forward by ten days in each SetUp.
  static void At(long seconds) { s_now = s_base + seconds; }

  static long s_now;
  static long s_base;
  static int s_reads;
  // Captured when the fixture is built, before SetUp replaces the clock, and restored in TearDown.
  TWallClock m_saved = g_wallClock;
  CCaptureProbeLogger m_logger;
};
long MonitorTest::s_now = 0;
long MonitorTest::s_base = 1728000000;  // a multiple of 72000: periods stay aligned
int MonitorTest::s_reads = 0;

TEST_F(MonitorTest, LogLevelSetsTheSwitches) {
  // Text that does not start with a digit gives level 6. "4294967298" is 2^32 + 2, so cutting it
  // to 32 bits gives 2. Levels 2 to 4 share one switch pattern, and level 1 acts like 0. A "yes"
  // or "no" setting then overrides single switches, but only as that exact text.
  struct Case {
    std::map<std::string, std::string> settings;
    int level;
    const char* switches;  // in the order of the table
  } cases[] = {
      {{{"LogLevel", "debug"}}, 6, "1111111111"},
      {{{"LogLevel", "info"}}, 5, "1111110011"},
      {{{"LogLevel", "critical"}}, 2, "0010000010"},
      {{{"LogLevel", "none"}}, 0, "0000000000"},
      {{{"LogLevel", "9"}}, 6, "1111111111"},
      {{{"LogLevel", "abc"}}, 6, "1111111111"},
      {{{"LogLevel", "-3"}}, 6, "1111111111"},  // not a digit first
      {{{"LogLevel", "4"}}, 4, "0010000010"},
      {{{"LogLevel", "1"}}, 1, "0000000000"},
      {{{"LogLevel", "4294967298"}}, 2, "0010000010"},  // cut to 32 bits
      {{{"LogLevel", "3"}, {"UseNetIOLog", "yes"}}, 3, "0010010010"},
      {{{"LogLevel", "info"}, {"UseProcessLog", "no"}, {"UseNetPackageLog", "yes"}}, 5,
       "1111111010"},
      {{{"LogLevel", "info"}, {"UseNetIOLog", "Yes"}}, 5, "1111110011"},  // whole text only
  };
  for (const Case& c : cases) {
    // Every switch starts on, so each case shows which switches init clears.
    SetAllSwitches(1);
    CMapParameters settings(c.settings);
    // With a null logger, init keeps the capturing logger that SetUp installed.
    CMonitorIndex::init(nullptr, &settings);
    EXPECT_EQ(CMonitorIndex::getLogLevel(), c.level) << c.settings.begin()->second;
    EXPECT_EQ(Switches(), c.switches) << c.settings.begin()->second;
  }
}

TEST_F(MonitorTest, NoLogLevelMeansDebugAndKeepsTheSwitches) {
  SetAllSwitches(0);
  UseNetIOLog = 1;
  CMapParameters settings(Params{{"UseProcessLog", "yes"}});
  CMonitorIndex::init(nullptr, &settings);
  EXPECT_EQ(CMonitorIndex::getLogLevel(), 6);
  // With no LogLevel, the switches keep their prior values and only the "yes" override changes one
  // of them.
  EXPECT_EQ(Switches(), "0000010001");
  // Turns every switch back on so that later tests do not see this test's state.
  SetAllSwitches(1);
}

TEST_F(MonitorTest, ReportTimesAlignShortPeriodsToTheClock) {
  At(1000);
  CIntMonitorIndex twenty("Twenty", 1, 20);
  CIntMonitorIndex hours("Hours", 2, 36000);
  CMonitorIndex::handleOne();
  // s_base is a multiple of 72000 and so also of 20, which means clock multiples of 20 fall on
  // multiples of 20 from s_base. At 1000 the next slot is 1020. The 36000 period is not aligned:
  // it gets 1000 + 36000. The first handleOne reports at once.
  EXPECT_EQ(twenty.getNextReportTime(), s_base + 1020);
  EXPECT_EQ(hours.getNextReportTime(), s_base + 37000);
  EXPECT_EQ(m_logger.ValuesOf("Twenty"), std::vector<std::string>{"1"});

  At(1013);  // nothing due before 1020
  CMonitorIndex::handleOne();
  EXPECT_EQ(m_logger.ValuesOf("Twenty").size(), 1u);

  At(1033);  // due at 1020, next at the multiple after 1033
  twenty.setValue(3);
  CMonitorIndex::handleOne();
  // At 1033 the 1020 report is due, and the next report moves to 1040, the first multiple of 20
  // after 1033, rather than 1020 + 20.
  EXPECT_EQ(twenty.getNextReportTime(), s_base + 1040);
  EXPECT_EQ(m_logger.ValuesOf("Twenty"), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(m_logger.ValuesOf("Hours").size(), 1u);
}

TEST_F(MonitorTest, AnIndexRegisteredOffTheGridGetsTheNextMultiple) {
  At(1013);
  CIntMonitorIndex twenty("Twenty", 1, 20);
  CMonitorIndex::handleOne();
  // 1013 is not on the 20-second grid, so the next report time rounds up to 1020.
  EXPECT_EQ(twenty.getNextReportTime(), s_base + 1020);
}

// An index with a frequency of zero or less produces no probe, even from reportAll.
TEST_F(MonitorTest, AFrequencyOfZeroIsNeverRegistered) {
  At(1000);
  CIntMonitorIndex zero("Zero", 1, 0);
  CIntMonitorIndex negative("Negative", 1, -5);
  CMonitorIndex::handleOne();
  CMonitorIndex::reportAll();
  EXPECT_TRUE(m_logger.ValuesOf("Zero").empty());
  EXPECT_TRUE(m_logger.ValuesOf("Negative").empty());
}

TEST_F(MonitorTest, OnlyEveryNthStepReadsTheClock) {
  At(1000);
  CMonitorIndex::setHandleCountCheckFrequncy(5);
  CMonitorIndex::handleOne();  // the countdown was at 1: this one looks
  s_reads = 0;
  for (int i = 0; i < 10; i++) CMonitorIndex::handleOne();
  // With a frequency of 5, ten calls read the clock twice, once every fifth call.
  EXPECT_EQ(s_reads, 2);
  CMonitorIndex::setHandleCountCheckFrequncy(1);
  for (int i = 0; i < 5; i++) CMonitorIndex::handleOne();  // back to every call
}

// With no probe logger, handleOne does not read the clock, and neither the indexes nor the event
// monitor write anything.
TEST_F(MonitorTest, WithoutALoggerNothingIsReportedNorIsTheClockRead) {
  CIntMonitorIndex index("Quiet", 1, 20);
  CMonitorIndex::setProbeLogger(nullptr);
  s_reads = 0;
  CMonitorIndex::handleOne();
  CMonitorIndex::reportAll();
  stdEventMonitor.report("text");
  EXPECT_EQ(s_reads, 0);
  EXPECT_TRUE(m_logger.Probes().empty());
}

TEST_F(MonitorTest, IndexKindsReportTheirProbes) {
  int watched = 5;
  int counter = 10;
  const char* texts[] = {"x", "", "z"};
  CIntMonitorIndex intIndex("Int", -4, 20);
  CBoolMonitorIndex boolIndex("Bool", true, 20);
  CFloatMonitorIndex floatIndex("Float", 1.5, 20);
  CStringMonitorIndex stringIndex("String", "abc", 20);
  CStringBufferMonitorIndex bufferIndex("Buffer", "def", 20);
  CStringBufferArrayMonitorIndex arrayIndex("Array", texts, 3, 20);
  // With a base of 20, the watched 5 is shown as a percentage: 5 / 20 = 25.00%. With a base of 0
  // the raw value is reported.
  CIntPtrMonitorIndex ratioIndex("Ratio", &watched, 20, 20);
  CIntPtrMonitorIndex plainIndex("Plain", &watched, 0, 20);
  // Reports the counter as TatalOrders and its rise since the last report as IncreaseOrders: 10
  // then 25 gives a rise of 15.
  CPerIntPtrMonitorIndex perIndex("Orders", &counter, 20);
  // Count reports the increments since the last report (3, then 4), and Total reports their
  // running sum (3, then 7).
  CIntTotalMonitorIndex totalIndex("Count", "Total", 20);
  // Used 2 out of a capacity of 8 is reported both as 2 and as 25.00% under UsedUsage.
  CIntUsageMonitorIndex usageIndex("Used", 8, 20);
  totalIndex.incValue(3);
  usageIndex.setUsed(2);
  CMonitorIndex::reportAll();
  counter = 25;
  totalIndex.incValue(4);
  CMonitorIndex::reportAll();

  EXPECT_EQ(m_logger.ValuesOf("Int")[0], "-4");
  EXPECT_EQ(m_logger.ValuesOf("Bool")[0], "1");
  EXPECT_EQ(m_logger.ValuesOf("Float")[0], "1.500000");
  EXPECT_EQ(m_logger.ValuesOf("String")[0], "abc");
  EXPECT_EQ(m_logger.ValuesOf("Buffer")[0], "def");
  // Array entries are reported by position starting at 1, and the empty string at position 2
  // produces no probe.
  EXPECT_EQ(m_logger.ValuesOf("Array.1")[0], "x");
  EXPECT_TRUE(m_logger.ValuesOf("Array.2").empty());
  EXPECT_EQ(m_logger.ValuesOf("Array.3")[0], "z");
  EXPECT_EQ(m_logger.ValuesOf("Ratio")[0], "25.00%");
  EXPECT_EQ(m_logger.ValuesOf("Plain")[0], "5");
  EXPECT_EQ(m_logger.ValuesOf("TatalOrders"), (std::vector<std::string>{"10", "25"}));
  // No increase on the first report: the previous value was 0.
  EXPECT_EQ(m_logger.ValuesOf("IncreaseOrders"), (std::vector<std::string>{"0", "15"}));
  EXPECT_EQ(m_logger.ValuesOf("Count"), (std::vector<std::string>{"3", "4"}));
  EXPECT_EQ(m_logger.ValuesOf("Total"), (std::vector<std::string>{"3", "7"}));
  EXPECT_EQ(m_logger.ValuesOf("Used")[0], "2");
  EXPECT_EQ(m_logger.ValuesOf("UsedUsage")[0], "25.00%");
  // The test expects every probe to carry the program name "test" and the id 7.
  for (const auto& p : m_logger.Probes()) {
    EXPECT_EQ(p.program, "test");
    EXPECT_EQ(p.programId, 7);
  }
}

TEST_F(MonitorTest, AnIndexLeavesTheListWhenDestroyed) {
  { CIntMonitorIndex gone("Gone", 1, 20); }
  CMonitorIndex::reportAll();
  EXPECT_TRUE(m_logger.ValuesOf("Gone").empty());
}

TEST_F(MonitorTest, InitWithALoggerInstallsItAndReportsIsActive) {
  CCaptureProbeLogger other;
  CMapParameters settings(Params{{"LogLevel", "info"}});
  CMonitorIndex::init(&other, &settings);
  EXPECT_EQ(CMonitorIndex::getProbeLogger(), &other);
  CMonitorIndex::reportAll();
  EXPECT_EQ(other.ValuesOf("IsActive"), std::vector<std::string>{"1"});
  // other lives on the stack, so it is uninstalled before it goes out of scope.
  CMonitorIndex::setProbeLogger(nullptr);
}

TEST_F(MonitorTest, EventsAreFilteredByTheLogLevel) {
  CMapParameters settings(Params{{"LogLevel", "critical"}});
  CMonitorIndex::init(nullptr, &settings);
  CEventMonitor monitor("w1", "w2", "w3");
  // At the critical level 2, this level-5 event is dropped and the level-2 event passes as "name
  // level text".
  monitor.report(5, "Connect", "dropped %d", 1);
  monitor.report(2, "Connect", "Connect to %s:%d", "h", 80);
  // Level 7 passes despite the critical level and is reported with no name, as the bare text.
  monitor.report(7, "Ignored", "%s", "20211224");
  monitor.report("a", "b", "c", "text");
  // Words not given are filled from the monitor's constructor words: "one", "two" gives "one w2 w3
  // two".
  monitor.report("one", "two");
  monitor.report("only");
  std::vector<CCaptureProbeLogger::TProbe> probes = m_logger.Probes();
  ASSERT_EQ(probes.size(), 5u);
  EXPECT_EQ(probes[0].name, "event");
  EXPECT_EQ(probes[0].value, "Connect 2 Connect to h:80");
  EXPECT_FALSE(probes[1].hasName);
  EXPECT_EQ(probes[1].value, "20211224");
  EXPECT_EQ(probes[2].value, "a b c text");
  EXPECT_EQ(probes[3].value, "one w2 w3 two");
  EXPECT_EQ(probes[4].value, "w1 w2 w3 only");
}

TEST_F(MonitorTest, LongEventTextsAreCutAtTheBuffer) {
  CMapParameters settings(Params{{"LogLevel", "debug"}});
  CMonitorIndex::init(nullptr, &settings);
  std::string longText(10000, 'x');
  stdEventMonitor.report(5, "T", "%s", longText.c_str());
  stdEventMonitor.report(7, "T", "%s", longText.c_str());
  stdEventMonitor.report(longText.c_str());
  std::vector<CCaptureProbeLogger::TProbe> probes = m_logger.Probes();
  ASSERT_EQ(probes.size(), 3u);
  // "T 5 " plus 4091 characters makes 4095 characters in total.
  EXPECT_EQ(probes[0].value, "T 5 " + std::string(4091, 'x'));
  EXPECT_EQ(probes[1].value, std::string(4095, 'x'));
  EXPECT_EQ(probes[2].value.size(), 4103u);
}

TEST_F(MonitorTest, ShowVersionPrintsAndExitsOnMinusV) {
  char program[] = "trader";
  char flag[] = "-v";
  char* argv[] = {program, flag, nullptr};
  ChildResult r = RunInChild([&] {
    // -v prints the program name and the version line and then exits with status 0, so the printf
    // after it never runs.
    showVersion(2, argv);
    printf("not ended\n");
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, "trader version: v3.6.3_T_20211224 13:58:10\n");
}

TEST_F(MonitorTest, ShowVersionOtherwiseRegistersTheVersionIndex) {
  char program[] = "trader";
  char other[] = "-x";
  char* argv[] = {program, other, nullptr};
  // Runs in a child so that the Version index it registers never joins this process's list.
  ChildResult r = RunInChild([&] {
    CCaptureProbeLogger logger;
    CMonitorIndex::setProbeLogger(&logger);
    showVersion(2, argv);
    CMonitorIndex::reportAll();
    printf("%s\n", logger.ValuesOf("Version").at(0).c_str());
    CMonitorIndex::setProbeLogger(nullptr);
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.out, "v3.6.3_T_20211224 13:58:10\n");
}

}  // namespace
