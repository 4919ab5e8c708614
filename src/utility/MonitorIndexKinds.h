// The kinds of monitor index: each keeps its value(s) and reports them as
// probes under its name.
#ifndef QDXC_UTILITY_MONITORINDEXKINDS_H
#define QDXC_UTILITY_MONITORINDEXKINDS_H

#include "utility/MonitorIndex.h"

// Names and texts given to the indexes are referred to, not copied, unless
// an index holds an array of its own.

class CIntMonitorIndex : public CMonitorIndex {
 public:
  CIntMonitorIndex(const char* name, int value, int frequency);
  void report(CProbeLogger* logger) override;  // "%d"
  void setValue(int value) { m_value = value; }
  void incValue(int delta = 1) { m_value += delta; }
  int getValue() const { return m_value; }

 private:
  const char* m_name;
  int m_value;
};

class CBoolMonitorIndex : public CMonitorIndex {
 public:
  CBoolMonitorIndex(const char* name, bool value, int frequency);
  void report(CProbeLogger* logger) override;  // 1 or 0
  void setValue(bool value) { m_value = value; }

 private:
  const char* m_name;
  bool m_value;
};

class CFloatMonitorIndex : public CMonitorIndex {
 public:
  CFloatMonitorIndex(const char* name, double value, int frequency);
  void report(CProbeLogger* logger) override;  // "%lf"
  void setValue(double value) { m_value = value; }

 private:
  const char* m_name;
  double m_value;
};

class CStringMonitorIndex : public CMonitorIndex {
 public:
  CStringMonitorIndex(const char* name, const char* value, int frequency);
  void report(CProbeLogger* logger) override;
  void setValue(const char* value) { m_value = value; }

 private:
  const char* m_name;
  const char* m_value;
};

// Keeps a copy of its text (cut to the array).
class CStringBufferMonitorIndex : public CMonitorIndex {
 public:
  static const int kValueSize = 1024;
  CStringBufferMonitorIndex(const char* name, const char* value, int frequency);
  void report(CProbeLogger* logger) override;
  void setValue(const char* value);

 private:
  const char* m_name;
  char m_value[kValueSize];
};

// Reports "name.i" (i from 1) for every non-empty text of the array.
class CStringBufferArrayMonitorIndex : public CMonitorIndex {
 public:
  CStringBufferArrayMonitorIndex(const char* name, const char* const* values, int count,
                                 int frequency);
  void report(CProbeLogger* logger) override;

 private:
  const char* m_name;
  const char* const* m_values;
  int m_count;
};

// A watched value, as a percentage of total when total >= 1.
class CIntPtrMonitorIndex : public CMonitorIndex {
 public:
  CIntPtrMonitorIndex(const char* name, const int* watched, int total, int frequency);
  void report(CProbeLogger* logger) override;

 private:
  const char* m_name;
  const int* m_watched;
  int m_total;
};

// A watched running total: "Tatal<name>" and "Increase<name>" since the
// last report.
class CPerIntPtrMonitorIndex : public CMonitorIndex {
 public:
  CPerIntPtrMonitorIndex(const char* name, const int* watched, int frequency);
  void report(CProbeLogger* logger) override;

 private:
  char m_name[100];
  const int* m_watched;
  int m_previous;
};

// A count per period and its running total under a second name.
class CIntTotalMonitorIndex : public CMonitorIndex {
 public:
  CIntTotalMonitorIndex(const char* name, const char* totalName, int frequency);
  void report(CProbeLogger* logger) override;
  void incValue(int delta = 1) { m_count += delta; }

 private:
  const char* m_name;
  char m_totalName[100];
  int m_count;
  int m_total;
};

// A used count and its share of a capacity under "<name>Usage".
class CIntUsageMonitorIndex : public CMonitorIndex {
 public:
  CIntUsageMonitorIndex(const char* name, int capacity, int frequency);
  void report(CProbeLogger* logger) override;
  void setUsed(int used) { m_used = used; }
  void incUsed(int delta = 1) { m_used += delta; }
  void setCapacity(int capacity) { m_capacity = capacity; }

 private:
  const char* m_name;
  char m_usageName[100];
  int m_used;
  int m_capacity;
};

#endif
