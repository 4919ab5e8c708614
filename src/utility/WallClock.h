// The wall clock read by the time texts and the time meter; a hook so that
// tests can hold time still.
#ifndef QDXC_UTILITY_WALLCLOCK_H
#define QDXC_UTILITY_WALLCLOCK_H

#include <sys/time.h>

// Fills now with the current time; gettimeofday unless replaced.
using TWallClock = void (*)(struct timeval* now);
extern TWallClock g_wallClock;

#endif
