/*
 * Formats the current local time as text, reading it through the clock hook. One form writes
 * hours, minutes, seconds and microseconds into the caller's array. The other two write a compact
 * date and time, with or without hundredths, into static buffers that each call overwrites.
 */
#include "utility/TimeText.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "utility/WallClock.h"

namespace {

// Room for 20 characters and the terminator; PrintDateTime cuts longer text at that point.
const int kTimeBufferSize = 21;

struct TLocalNow {
  struct tm local;
  long microseconds;
};

TLocalNow LocalNow() {
  struct timeval now;
  g_wallClock(&now);
  TLocalNow result;
  time_t seconds = now.tv_sec;
  // localtime_r fills the caller's struct rather than a shared one.
  localtime_r(&seconds, &result.local);
  result.microseconds = static_cast<long>(now.tv_usec);
  return result;
}

// The six calendar parts, then the hundredths when not negative, into a
// time buffer (cut at its size: a year of four digits always fits).
void PrintDateTime(char (&out)[kTimeBufferSize], const struct tm& t, long hundredths) {
  char text[128];
  int n = snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                   t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  if (hundredths >= 0 && n > 0) {
    snprintf(text + n, sizeof text - static_cast<size_t>(n), "%02ld", hundredths);
  }
  size_t length = strnlen(text, kTimeBufferSize - 1);
  memcpy(out, text, length);
  out[length] = '\0';
}

}  // namespace

void getCurrTime(char (&out)[20]) {
  TLocalNow now = LocalNow();
  char clock[16];
  strftime(clock, sizeof clock, "%H:%M:%S", &now.local);
  memset(out, 0, sizeof out);
  // %.8s keeps HH:MM:SS; 09:05:03 and 42 µs give "09:05:03.000042", 15 characters, and the rest of
  // out stays zero.
  snprintf(out, sizeof out, "%.8s.%06ld", clock, now.microseconds % 1000000);
}

char* getShortTime() {
  static char timeBuffer[kTimeBufferSize];
  TLocalNow now = LocalNow();
  PrintDateTime(timeBuffer, now.local, -1);
  return timeBuffer;
}

char* getLongTime() {
  static char timeBuffer[kTimeBufferSize];
  TLocalNow now = LocalNow();
  // 987654 µs give 987 ms and so 98 hundredths.
  PrintDateTime(timeBuffer, now.local, now.microseconds / 1000 % 1000 / 10);
  return timeBuffer;
}
