/*
 * Holds the process-wide logger pointer, which starts at a standard-output logger, and the shared
 * formatting path. Every variadic entry collects its arguments into the virtual voutput. A
 * subclass either formats there itself or lets this base turn the arguments into one finished
 * text.
 */
#include "utility/Logger.h"

#include <cstdio>
#include <string>

// Both constant-initialised: the process logger works before the dynamic
// initialisers of other units have run.
CStdLogger CStdLogger::m_stdLogger;
CLogger* CLogger::m_pInstance = &CStdLogger::m_stdLogger;

CLogger* CLogger::GetInstance() { return m_pInstance; }

CLogger::~CLogger() = default;

void CLogger::voutput(int level, const char* format, va_list args) {
  va_list measure;
  // The first vsnprintf only measures, but it consumes its list, so it works on a copy and leaves
  // args intact for the real formatting.
  va_copy(measure, args);
  int length = vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) {
    return;
  }
  // The extra byte holds the terminator that vsnprintf writes, and the resize afterwards drops it
  // again.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  // Passing the text through "%s" keeps any percent sign inside it from being read as a format a
  // second time.
  output(level, "%s", text.c_str());
}

void CLogger::output(const char* format, ...) {
  va_list args;
  va_start(args, format);
  voutput(7, format, args);
  va_end(args);
}

void CLogger::output(int indent, int level, const char* format, ...) {
  // Each piece is a separate call, so another thread's text can land between the line break, the
  // tabs and the text.
  output(level, "\n");
  for (int i = 0; i < indent; i++) {
    output(level, "\t");
  }
  va_list args;
  va_start(args, format);
  voutput(level, format, args);
  va_end(args);
}

CStdLogger::~CStdLogger() { pthread_mutex_destroy(&m_mutex); }

void CStdLogger::output(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  voutput(level, format, args);
  va_end(args);
}

void CStdLogger::voutput(int, const char* format, va_list args) {
  // Print and flush share one lock, so texts from different threads never mix within a single
  // call.
  pthread_mutex_lock(&m_mutex);
  vfprintf(stdout, format, args);
  fflush(stdout);
  pthread_mutex_unlock(&m_mutex);
}
