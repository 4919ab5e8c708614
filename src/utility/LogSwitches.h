// Ten on/off switches for kinds of log output (business status, operations
// and exceptions; network status, connections, input and output, packages,
// compression and exceptions; the process), all on at load, and the log
// level that sets them.
#ifndef QDXC_UTILITY_LOGSWITCHES_H
#define QDXC_UTILITY_LOGSWITCHES_H

class CParameterMap;

#define X(name, level6, level5, level2to4) extern unsigned char name;
#include "utility/LogSwitches.def"
#undef X

// The level of a LogLevel text: "debug" 6, "info" 5, "critical" 2, "none"
// 0; a text that begins with a digit is a decimal number (cut to 32 bits)
// limited to 0..6; anything else 6.
int LogLevelOfText(const char* text);
// All switches off, then those the level turns on.
void SetLogSwitches(int level);
// A setting of a switch's own name: "yes" turns it on, "no" off.
void ReadLogSwitches(CParameterMap* config);

#endif
