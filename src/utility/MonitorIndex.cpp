/*
 * Keeps every periodic monitor index in one process-wide list guarded by a mutex. Constructors add
 * entries and destructors remove them. handleOne, called from the caller's loop, walks the list
 * and asks each due index to report to the installed probe logger. Until init installs a logger,
 * handleOne and reportAll do nothing.
 */
#include "utility/MonitorIndex.h"

#include <sys/time.h>

#include <algorithm>

#include "utility/LogSwitches.h"
#include "utility/MonitorIndexKinds.h"
#include "utility/ParameterMap.h"
#include "utility/WallClock.h"

// Constant-initialised: indexes built by other units' static initialisers
// find them ready.
CProbeLogger* CMonitorIndex::m_probeLogger = nullptr;
int CMonitorIndex::m_logLevel = 0;
std::vector<CMonitorIndex*>* CMonitorIndex::m_indexList = nullptr;
pthread_mutex_t CMonitorIndex::m_criticalVar = PTHREAD_MUTEX_INITIALIZER;
bool CMonitorIndex::m_inited = false;
time_t CMonitorIndex::m_minNextTime = 0;
int CMonitorIndex::m_handleCountWait = 1;
int CMonitorIndex::m_handleCountCheckFrequncy = 1;

void CMonitorIndex::EnsureList() {
  pthread_mutex_lock(&m_criticalVar);
  // The first index constructed makes the list; later calls find m_inited set and leave it alone.
  if (!m_inited) {
    m_indexList = new std::vector<CMonitorIndex*>;
    m_inited = true;
  }
  pthread_mutex_unlock(&m_criticalVar);
}

CMonitorIndex::CMonitorIndex() : m_frequency(0), m_nextReportTime(0) { EnsureList(); }

CMonitorIndex::CMonitorIndex(int frequency) : m_frequency(frequency), m_nextReportTime(0) {
  EnsureList();
  // A refused index stays out of the list, so handleOne never computes NextTime with a zero or
  // negative period.
  if (frequency < 1) {
    return;
  }
  pthread_mutex_lock(&m_criticalVar);
  m_indexList->push_back(this);
  pthread_mutex_unlock(&m_criticalVar);
}

CMonitorIndex::~CMonitorIndex() {
  pthread_mutex_lock(&m_criticalVar);
  // Indexes made with the protected constructor were never registered and are simply not found.
  auto found = std::find(m_indexList->begin(), m_indexList->end(), this);
  if (found != m_indexList->end()) {
    m_indexList->erase(found);
  }
  pthread_mutex_unlock(&m_criticalVar);
}

void CMonitorIndex::reportAll() {
  if (m_probeLogger == nullptr || m_indexList == nullptr) {
    return;
  }
  for (CMonitorIndex* index : *m_indexList) {
    index->report(m_probeLogger);
  }
}

time_t CMonitorIndex::NextTime(time_t now, int frequency) {
  // Longer periods count from now: now 1000 with period 300 gives 1300.
  if (frequency > 60) {
    return now + frequency;
  }
  // Shorter periods snap to the next multiple: now 125 with period 20 gives (6 + 1) * 20 = 140.
  return (now / frequency + 1) * frequency;
}

void CMonitorIndex::handleOne() {
  // With a check frequency of 3, the countdown lets one call through and then skips two. Because
  // it starts at 1, the very first call always checks.
  if (--m_handleCountWait > 0) {
    return;
  }
  m_handleCountWait = m_handleCountCheckFrequncy;
  if (m_probeLogger == nullptr || m_indexList == nullptr) {
    return;
  }
  struct timeval clock;
  g_wallClock(&clock);
  time_t now = clock.tv_sec;
  // m_minNextTime holds the earliest report time among all indexes, so calls before it return
  // without walking the list.
  if (now < m_minNextTime) {
    return;
  }
  bool first = true;
  for (CMonitorIndex* index : *m_indexList) {
    if (index->m_nextReportTime <= now) {
      index->report(m_probeLogger);
      index->m_nextReportTime = NextTime(now, index->m_frequency);
    }
    // Every index takes part in the minimum, whether it reported this time or not.
    m_minNextTime = first ? index->m_nextReportTime : std::min(m_minNextTime, index->m_nextReportTime);
    first = false;
  }
}

void CMonitorIndex::init(CProbeLogger* logger, CParameterMap* config) {
  const char* text = config->getConfig("LogLevel", nullptr);
  // A missing or empty LogLevel sets level 6 but leaves the switches as they are, all on from
  // load. ReadLogSwitches still runs afterwards, so a per-switch yes or no overrides the level.
  if (text == nullptr || text[0] == '\0') {
    m_logLevel = 6;
  } else {
    int level = LogLevelOfText(text);
    SetLogSwitches(level);
    m_logLevel = level;
  }
  ReadLogSwitches(config);
  if (logger != nullptr) {
    setProbeLogger(logger);
    // Lives as long as the process.
    new CBoolMonitorIndex("IsActive", true, 20);
  }
}
