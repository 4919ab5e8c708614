// The current local time as text.
#ifndef QDXC_UTILITY_TIMETEXT_H
#define QDXC_UTILITY_TIMETEXT_H

// "HH:MM:SS.uuuuuu" into the caller's array, zero-padded to its full length.
void getCurrTime(char (&out)[20]);
// YYYYMMDDHHMMSS in a static buffer shared by all callers.
char* getShortTime();
// YYYYMMDDHHMMSS followed by the hundredths of the second, in a static
// buffer shared by all callers.
char* getLongTime();

#endif
