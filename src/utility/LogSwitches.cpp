/*
 * Defines the log switches listed in LogSwitches.def and sets them from a log level or from
 * per-switch settings. Each entry gives a switch's value at level 6, at level 5 and at levels 2 to
 * 4.
 */
#include "utility/LogSwitches.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "utility/ParameterMap.h"

// Every switch starts at 1, so all logging is on until a level or a setting changes it.
#define X(name, level6, level5, level2to4) unsigned char name = 1;
#include "utility/LogSwitches.def"
#undef X

int LogLevelOfText(const char* text) {
  if (strcmp(text, "debug") == 0) return 6;
  if (strcmp(text, "info") == 0) return 5;
  if (strcmp(text, "critical") == 0) return 2;
  if (strcmp(text, "none") == 0) return 0;
  // Any text that does not start with a digit, the empty text included, falls back to the fullest
  // level.
  if (!isdigit(static_cast<unsigned char>(text[0]))) return 6;
  int level = static_cast<int>(static_cast<uint32_t>(strtoull(text, nullptr, 10)));
  // The number is clamped to 0..6, so "9" gives 6.
  return level > 6 ? 6 : (level < 0 ? 0 : level);
}

void SetLogSwitches(int level) {
// Level 3 takes each switch's level2to4 value, while levels 0 and 1 turn every switch off.
#define X(name, level6, level5, level2to4)             \
  name = level >= 6   ? (level6)                       \
         : level == 5 ? (level5)                       \
         : level >= 2 ? (level2to4)                    \
                      : 0;
#include "utility/LogSwitches.def"
#undef X
}

void ReadLogSwitches(CParameterMap* config) {
#define X(name, level6, level5, level2to4)          \
  {                                                 \
    const char* value = config->getConfig(#name, nullptr); \
    if (strcmp(value, "yes") == 0) name = 1;        \
    else if (strcmp(value, "no") == 0) name = 0;    \
  }
#include "utility/LogSwitches.def"
#undef X
}
