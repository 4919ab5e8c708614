// The library's check of its environment.
#ifndef QDXC_UTILITY_SYSTEM_H
#define QDXC_UTILITY_SYSTEM_H

// Always 1: the environment needs nothing beyond what the build ensured.
int checkSystem();

#endif
