/*
 * Formats each output call with printf rules into a 4096-byte buffer, cutting longer texts, and
 * keeps it with its level; Text joins the entries in call order.
 */
#include "support/CaptureLogger.h"

#include <cstdarg>
#include <cstdio>

void CCaptureLogger::output(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char text[4096];
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  m_entries.push_back({level, text});
}

std::string CCaptureLogger::Text() const {
  std::string all;
  for (const TEntry& e : m_entries) all += e.text;
  return all;
}
