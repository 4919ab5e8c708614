/*
 * Reports the environment check as always passing.
 */
#include "utility/System.h"

int checkSystem() { return 1; }
