/*
 * Implements each kind of monitor index by turning its stored or watched value into one or more
 * probes, sent through the probe logger's typed SendProbeMessage overloads. Each constructor
 * registers its index for periodic reporting through the CMonitorIndex base. Some kinds read a
 * value the caller owns through a pointer at report time. Others keep counters that each report
 * resets or advances.
 */
#include "utility/MonitorIndexKinds.h"

#include <cstdio>
#include <cstring>

#include "utility/ProbeLogger.h"

CIntMonitorIndex::CIntMonitorIndex(const char* name, int value, int frequency)
    : CMonitorIndex(frequency), m_name(name), m_value(value) {}

void CIntMonitorIndex::report(CProbeLogger* logger) { logger->SendProbeMessage(m_name, m_value); }

CBoolMonitorIndex::CBoolMonitorIndex(const char* name, bool value, int frequency)
    : CMonitorIndex(frequency), m_name(name), m_value(value) {}

void CBoolMonitorIndex::report(CProbeLogger* logger) {
  // Booleans go out as the integers 1 and 0.
  logger->SendProbeMessage(m_name, m_value ? 1 : 0);
}

CFloatMonitorIndex::CFloatMonitorIndex(const char* name, double value, int frequency)
    : CMonitorIndex(frequency), m_name(name), m_value(value) {}

void CFloatMonitorIndex::report(CProbeLogger* logger) { logger->SendProbeMessage(m_name, m_value); }

CStringMonitorIndex::CStringMonitorIndex(const char* name, const char* value, int frequency)
    : CMonitorIndex(frequency), m_name(name), m_value(value) {}

void CStringMonitorIndex::report(CProbeLogger* logger) {
  logger->SendProbeMessage(m_name, m_value);
}

CStringBufferMonitorIndex::CStringBufferMonitorIndex(const char* name, const char* value,
                                                     int frequency)
    : CMonitorIndex(frequency), m_name(name) {
  // The constructor goes through setValue, so the initial text is copied and cut exactly like any
  // later one.
  setValue(value);
}

void CStringBufferMonitorIndex::setValue(const char* value) {
  // A null text stores the empty text, and a longer text keeps only its first 1023 characters.
  snprintf(m_value, sizeof m_value, "%s", value != nullptr ? value : "");
}

void CStringBufferMonitorIndex::report(CProbeLogger* logger) {
  logger->SendProbeMessage(m_name, m_value);
}

CStringBufferArrayMonitorIndex::CStringBufferArrayMonitorIndex(const char* name,
                                                               const char* const* values,
                                                               int count, int frequency)
    : CMonitorIndex(frequency), m_name(name), m_values(values), m_count(count) {}

void CStringBufferArrayMonitorIndex::report(CProbeLogger* logger) {
  for (int i = 0; i < m_count; i++) {
    // Null and empty entries are skipped, but the numbering follows the array position: values
    // {"a", "", "c"} send only name.1 and name.3.
    if (m_values[i] != nullptr && m_values[i][0] != '\0') {
      char name[512];
      // A name that exceeds 511 characters with its suffix is cut.
      snprintf(name, sizeof name, "%s.%d", m_name, i + 1);
      logger->SendProbeMessage(name, m_values[i]);
    }
  }
}

CIntPtrMonitorIndex::CIntPtrMonitorIndex(const char* name, const int* watched, int total,
                                         int frequency)
    : CMonitorIndex(frequency), m_name(name), m_watched(watched), m_total(total) {}

void CIntPtrMonitorIndex::report(CProbeLogger* logger) {
  if (m_total >= 1) {
    // Watched 30 with total 120 gives a ratio of 0.25, which is sent as "25.00%".
    logger->SendPercentageProbeMessage(m_name, static_cast<double>(*m_watched) / m_total);
  } else {
    // The watched int is read at every report, so the caller's variable must outlive the index.
    logger->SendProbeMessage(m_name, *m_watched);
  }
}

CPerIntPtrMonitorIndex::CPerIntPtrMonitorIndex(const char* name, const int* watched, int frequency)
    : CMonitorIndex(frequency), m_watched(watched), m_previous(0) {
  // The name is copied and cut to 99 characters, so the caller's text need not outlive the index.
  snprintf(m_name, sizeof m_name, "%s", name);
}

void CPerIntPtrMonitorIndex::report(CProbeLogger* logger) {
  int watched = *m_watched;
  // An increase is given only after an earlier positive reading below the current one: previous
  // 100 and watched 130 give 30. The first report and any drop give 0.
  int increase = m_previous > 0 && m_previous < watched ? watched - m_previous : 0;
  char name[128];
  snprintf(name, sizeof name, "Tatal%s", m_name);
  logger->SendProbeMessage(name, watched);
  snprintf(name, sizeof name, "Increase%s", m_name);
  logger->SendProbeMessage(name, increase);
  // This reading becomes the base for the next report's increase.
  m_previous = watched;
}

CIntTotalMonitorIndex::CIntTotalMonitorIndex(const char* name, const char* totalName,
                                             int frequency)
    : CMonitorIndex(frequency), m_name(name), m_count(0), m_total(0) {
  snprintf(m_totalName, sizeof m_totalName, "%s", totalName);
}

void CIntTotalMonitorIndex::report(CProbeLogger* logger) {
  // The count since the last report goes out first and then joins the running total.
  logger->SendProbeMessage(m_name, m_count);
  // A running total wraps rather than overflowing.
  m_total = static_cast<int>(static_cast<unsigned>(m_total) + static_cast<unsigned>(m_count));
  logger->SendProbeMessage(m_totalName, m_total);
  // The reset makes each report cover one period only.
  m_count = 0;
}

CIntUsageMonitorIndex::CIntUsageMonitorIndex(const char* name, int capacity, int frequency)
    : CMonitorIndex(frequency), m_name(name), m_used(0), m_capacity(capacity) {
  // The share's name is the index name with "Usage" appended, cut to 99 characters.
  snprintf(m_usageName, sizeof m_usageName, "%sUsage", name);
}

void CIntUsageMonitorIndex::report(CProbeLogger* logger) {
  logger->SendProbeMessage(m_name, m_used);
  // Without a capacity there is no share to give.
  if (m_capacity >= 1) {
    // Used 3 of capacity 4 gives "75.00%".
    logger->SendPercentageProbeMessage(m_usageName, static_cast<double>(m_used) / m_capacity);
  }
}
