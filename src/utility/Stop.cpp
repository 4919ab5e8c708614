/*
 * Prints a tagged error message with its source position, then aborts the process.
 */
#include "utility/Stop.h"

#include <cstdio>
#include <cstdlib>

void DesignErrorStop(const char* message, int line, const char* file) {
  printf("DesignError:%s in line %d of file %s\n", message, line, file);
  // abort does not flush stdio buffers, so without this a buffered message could be lost.
  fflush(stdout);
  abort();
}

void RuntimeErrorStop(const char* message, int line, const char* file) {
  printf("RuntimeError:%s in line %d of file %s\n", message, line, file);
  fflush(stdout);
  abort();
}
