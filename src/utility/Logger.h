// Text loggers: the interface through which the foundation classes and the
// package dump write their state, and the process logger on standard output.
#ifndef QDXC_UTILITY_LOGGER_H
#define QDXC_UTILITY_LOGGER_H

#include <pthread.h>

#include <cstdarg>

class CLogger {
 public:
  constexpr CLogger() = default;
  // The process logger (a CStdLogger on standard output).
  static CLogger* GetInstance();

  // Writes one formatted text at a level.
  virtual void output(int level, const char* format, ...) __attribute__((format(printf, 3, 4))) = 0;
  virtual ~CLogger();
  // The same with the caller's argument list; the non-variadic entry through
  // which the overloads below pass their arguments on. By default it formats
  // the text and hands it to output(level, "%s", text).
  virtual void voutput(int level, const char* format, va_list args)
      __attribute__((format(printf, 3, 0)));

  // output at level 7.
  void output(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // "\n", then indent tabs, then the text: each as a separate call at level.
  void output(int indent, int level, const char* format, ...) __attribute__((format(printf, 4, 5)));

 protected:
  static CLogger* m_pInstance;
};

// Writes every text to standard output and flushes it, whole texts under a
// mutex; the level is ignored.
class CStdLogger : public CLogger {
 public:
  // constexpr so that the process logger is whole (mutex included) before any
  // dynamic initialiser of the library runs.
  constexpr CStdLogger() : m_mutex(PTHREAD_MUTEX_INITIALIZER) {}
  ~CStdLogger() override;
  CStdLogger(const CStdLogger&) = delete;
  CStdLogger& operator=(const CStdLogger&) = delete;

  using CLogger::output;
  void output(int level, const char* format, ...) override __attribute__((format(printf, 3, 4)));
  void voutput(int level, const char* format, va_list args) override
      __attribute__((format(printf, 3, 0)));

  static CStdLogger m_stdLogger;

 private:
  pthread_mutex_t m_mutex;
};

#endif
