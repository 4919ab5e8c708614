/*
 * Formats event texts into fixed stack buffers and hands them to the installed probe logger under
 * the name "event", or with a null name at level 7. The shorter report forms fill in the default
 * words and go through the four-word form.
 */
#include "utility/EventMonitor.h"

#include <cstdarg>
#include <cstdio>

#include "utility/ProbeLogger.h"

CEventMonitor stdEventMonitor;

namespace {

const int kEventTextSize = 4096;
const int kWordsTextSize = 4104;

}  // namespace

CEventMonitor::CEventMonitor(const char* word1, const char* word2, const char* word3)
    : m_word1(word1), m_word2(word2), m_word3(word3) {}

void CEventMonitor::report(CProbeLogger* /*logger*/) {}

void CEventMonitor::report(const char* word1, const char* word2, const char* word3,
                           const char* text) {
  if (m_probeLogger == nullptr) {
    return;
  }
  char value[kWordsTextSize];
  snprintf(value, sizeof value, "%s %s %s %s", word1, word2, word3, text);
  m_probeLogger->SendProbeMessage("event", value);
}

void CEventMonitor::report(const char* word1, const char* text) {
  report(word1, m_word2, m_word3, text);
}

void CEventMonitor::report(const char* text) { report(m_word1, m_word2, m_word3, text); }

void CEventMonitor::report(int level, const char* type, const char* format, ...) {
  // Level 7 always passes the level filter; other levels pass only up to m_logLevel.
  if (m_probeLogger == nullptr || (level != 7 && level > m_logLevel)) {
    return;
  }
  char value[kEventTextSize];
  int prefix = 0;
  if (level != 7) {
    prefix = snprintf(value, sizeof value, "%s %d ", type, level);
    if (prefix < 0) {
      return;
    }
    // snprintf returns the length it wanted, so a prefix longer than the buffer is clamped to the
    // last slot, leaving the text no room.
    if (prefix >= kEventTextSize) {
      prefix = kEventTextSize - 1;
    }
  }
  va_list args;
  va_start(args, format);
  vsnprintf(value + prefix, sizeof value - static_cast<size_t>(prefix), format, args);
  va_end(args);
  if (level == 7) {
    m_probeLogger->SendProbeMessage(nullptr, value);
  } else {
    m_probeLogger->SendProbeMessage("event", value);
  }
}
