// A stopwatch of wall-clock milliseconds that can be started in nested
// fashion: only the outermost start and stop measure.
#ifndef QDXC_UTILITY_TIMEMETER_H
#define QDXC_UTILITY_TIMEMETER_H

#include <cstdint>
#include <cstdio>

#include "utility/BaseObject.h"

class CTimeMeter : public CBaseObject {
 public:
  // name is referred to, not copied: it must outlive the meter.
  CTimeMeter(const char* name, int enabled);
  ~CTimeMeter() override;

  bool isA(const char* typeName) const override;
  const char* getType() const override;
  // "CTimeMeter[name]=elapsed" at level 0.
  void output(CLogger* logger, int indent = 0) override;

  void start();
  // A stop of an idle enabled meter is a design-error stop.
  void stop();
  // Zero freezes the meter in its state: start and stop do nothing.
  void allow(int enabled) { m_enabled = enabled; }
  int getTime() const { return m_elapsed; }
  // Counts every outermost start and every outermost stop.
  int getCallCount() const { return m_calls; }
  const char* getName() const { return m_name; }
  void display(FILE* file);

 private:
  static int64_t NowMilliseconds();

  const char* m_name;
  int m_elapsed;
  int m_depth;
  int64_t m_startedAt;
  int m_enabled;
  int m_calls;
};

#endif
