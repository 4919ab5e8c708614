/*
 * Supplies the clock hook, which is set by default to gettimeofday.
 */
#include "utility/WallClock.h"

namespace {

void SystemWallClock(struct timeval* now) { gettimeofday(now, nullptr); }

}  // namespace

TWallClock g_wallClock = SystemWallClock;
