/*
 * Measures wall-clock milliseconds between paired start and stop calls, reading time through the
 * replaceable clock hook. A depth counter lets calls nest: inner starts and stops only move the
 * depth, the outermost start records the time, and the outermost stop adds the interval to the
 * total. While disabled, both calls do nothing, and depth and total stay as they were.
 */
#include "utility/TimeMeter.h"

#include <cstring>

#include "utility/Logger.h"
#include "utility/Stop.h"
#include "utility/WallClock.h"

CTimeMeter::CTimeMeter(const char* name, int enabled)
    : m_name(name), m_elapsed(0), m_depth(0), m_startedAt(0), m_enabled(enabled), m_calls(0) {}

CTimeMeter::~CTimeMeter() { checkType("CTimeMeter", __FILE__, __LINE__); }

bool CTimeMeter::isA(const char* typeName) const {
  return strcmp(typeName, "CTimeMeter") == 0 || CBaseObject::isA(typeName);
}

const char* CTimeMeter::getType() const { return "CTimeMeter"; }

void CTimeMeter::output(CLogger* logger, int indent) {
  checkType("CTimeMeter", __FILE__, __LINE__);
  logger->output(indent, 0, "CTimeMeter[%s]=%d", m_name, m_elapsed);
}

// Whole milliseconds since the epoch: 12 s and 345678 µs give 12345.
int64_t CTimeMeter::NowMilliseconds() {
  struct timeval now;
  g_wallClock(&now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

void CTimeMeter::start() {
  if (!m_enabled) {
    return;
  }
  if (m_depth != 0) {
    ++m_depth;
    return;
  }
  int64_t now = NowMilliseconds();
  // Both the outermost start and the outermost stop count, so one start/stop pair adds 2 to the
  // call count.
  ++m_calls;
  m_depth = 1;
  m_startedAt = now;
}

void CTimeMeter::stop() {
  if (!m_enabled) {
    return;
  }
  if (m_depth == 0) {
    QDXC_DESIGN_ERROR("Time meter havn't started");
  }
  if (m_depth > 1) {
    --m_depth;
    return;
  }
  int64_t now = NowMilliseconds();
  ++m_calls;
  m_depth = 0;
  // 32-bit accumulation, wrapping rather than overflowing.
  m_elapsed =
      static_cast<int>(static_cast<uint32_t>(m_elapsed) + static_cast<uint32_t>(now - m_startedAt));
}

void CTimeMeter::display(FILE* file) {
  if (m_depth != 0) {
    fprintf(file, "%s havn't stopped\n", m_name);
  }
  fprintf(file, "%s time: %d milliseconds %d calls\n", m_name, m_elapsed, m_calls);
}
