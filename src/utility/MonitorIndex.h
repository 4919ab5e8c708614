// Monitor indexes: named values registered in one process-wide list and
// reported as probes to the installed probe logger when their report time
// has come. Nothing is reported until a probe logger is installed.
#ifndef QDXC_UTILITY_MONITORINDEX_H
#define QDXC_UTILITY_MONITORINDEX_H

#include <pthread.h>

#include <ctime>
#include <vector>

class CParameterMap;
class CProbeLogger;

class IMonitorIndex {
 public:
  virtual void report(CProbeLogger* logger) = 0;
};

class CMonitorIndex : public IMonitorIndex {
 public:
  // Registers the index, due at once, to be reported every frequency
  // seconds. A frequency below 1 is refused: such an index is never
  // registered (the periodic step would divide by it).
  explicit CMonitorIndex(int frequency);
  // Removes the index's first entry from the list.
  virtual ~CMonitorIndex();
  CMonitorIndex(const CMonitorIndex&) = delete;
  CMonitorIndex& operator=(const CMonitorIndex&) = delete;

  void report(CProbeLogger* logger) override = 0;

  static void setProbeLogger(CProbeLogger* logger) { m_probeLogger = logger; }
  static CProbeLogger* getProbeLogger() { return m_probeLogger; }
  static void setHandleCountCheckFrequncy(int n) { m_handleCountCheckFrequncy = n; }
  static int getLogLevel() { return m_logLevel; }
  // Every registered index, in registration order, when a logger is
  // installed.
  static void reportAll();
  // The periodic step: at most once every n calls (see
  // setHandleCountCheckFrequncy) reports the indexes that are due. Indexes
  // with a period up to 60 seconds stay aligned to multiples of it.
  static void handleOne();
  // Reads LogLevel and the log switches from config; with a logger,
  // installs it and registers "IsActive" (1, every 20 seconds).
  static void init(CProbeLogger* logger, CParameterMap* config);

  int getFrequency() const { return m_frequency; }
  time_t getNextReportTime() const { return m_nextReportTime; }

 protected:
  // Not registered: for the event monitor, which reports by its own calls.
  CMonitorIndex();

  static CProbeLogger* m_probeLogger;
  static int m_logLevel;

 private:
  // The list and its mutex, made by the first index.
  static void EnsureList();
  // The next report time after now for a period.
  static time_t NextTime(time_t now, int frequency);

  int m_frequency;
  time_t m_nextReportTime;

  static std::vector<CMonitorIndex*>* m_indexList;
  static pthread_mutex_t m_criticalVar;
  static bool m_inited;
  static time_t m_minNextTime;
  static int m_handleCountWait;
  static int m_handleCountCheckFrequncy;
};

#endif
