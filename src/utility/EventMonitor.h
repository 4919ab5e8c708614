// The event monitor: turns event texts into probes named "event", filtered
// by the log level of the monitor settings. Silent until a probe logger is
// installed.
#ifndef QDXC_UTILITY_EVENTMONITOR_H
#define QDXC_UTILITY_EVENTMONITOR_H

#include "utility/MonitorIndex.h"

class CEventMonitor : public CMonitorIndex {
 public:
  // Not put in the index list; the words are referred to, not copied.
  CEventMonitor(const char* word1 = "", const char* word2 = "", const char* word3 = "");

  // Reports nothing: events are sent by the calls below.
  void report(CProbeLogger* logger) override;

  // "%s %s %s %s" of the three words and the text.
  void report(const char* word1, const char* word2, const char* word3, const char* text);
  // With the second and third default words.
  void report(const char* word1, const char* text);
  // With all three default words.
  void report(const char* text);
  // Level 7: the formatted text with a null name (a probe file moves into
  // the directory it names). Other levels up to the monitor's log level:
  // "%s %d " of type and level, then the formatted text. Texts are cut at
  // 4096 characters.
  void report(int level, const char* type, const char* format, ...)
      __attribute__((format(printf, 4, 5)));

 private:
  const char* m_word1;
  const char* m_word2;
  const char* m_word3;
};

// The process's event monitor.
extern CEventMonitor stdEventMonitor;

#endif
