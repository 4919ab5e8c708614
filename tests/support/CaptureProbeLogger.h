// A probe logger that keeps every probe it is given, for tests of the
// monitor indexes and of what the library reports to the event monitor.
#ifndef QDXC_TESTS_SUPPORT_CAPTUREPROBELOGGER_H
#define QDXC_TESTS_SUPPORT_CAPTUREPROBELOGGER_H

#include <mutex>
#include <string>
#include <vector>

#include "utility/ProbeLogger.h"

class CCaptureProbeLogger : public CProbeLogger {
 public:
  struct TProbe {
    std::string program;
    int programId;
    bool hasName;  // false for a probe with a null name
    std::string name;
    std::string value;
  };

  CCaptureProbeLogger() : CProbeLogger("test", 7) {}

  void SendProbeMessageImpl(const char* program, int programId, const char* name,
                            const char* value) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_probes.push_back({program, programId, name != nullptr, name != nullptr ? name : "", value});
  }

  // A copy, safe while other threads still report.
  std::vector<TProbe> Probes() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_probes;
  }
  // The values of the probes with this name, in order.
  std::vector<std::string> ValuesOf(const std::string& name) {
    std::vector<std::string> values;
    for (const TProbe& p : Probes()) {
      if (p.hasName && p.name == name) values.push_back(p.value);
    }
    return values;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_probes.clear();
  }

 private:
  std::mutex m_mutex;
  std::vector<TProbe> m_probes;
};

#endif
