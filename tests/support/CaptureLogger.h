// A logger that keeps every text it is given, one entry per call, for tests
// of what the library writes through a CLogger.
#ifndef QDXC_TESTS_SUPPORT_CAPTURELOGGER_H
#define QDXC_TESTS_SUPPORT_CAPTURELOGGER_H

#include <string>
#include <vector>

#include "utility/Logger.h"

class CCaptureLogger : public CLogger {
 public:
  struct TEntry {
    int level;
    std::string text;
  };

  using CLogger::output;
  void output(int level, const char* format, ...) override __attribute__((format(printf, 3, 4)));

  // All texts joined.
  std::string Text() const;

  std::vector<TEntry> m_entries;
};

#endif
