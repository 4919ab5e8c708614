/*
 * Looks up a process name by id through the proc file system and tests for the recovery start
 * argument.
 */
#include "utility/Process.h"

#include <cstdio>
#include <cstring>

int getNameByPid(int pid, char* name) {
  char file[64];
  snprintf(file, sizeof file, "/proc/%d/status", pid);
  FILE* status = fopen(file, "re");
  if (status == nullptr) {
    return 0;
  }
  char line[50];
  bool read = fgets(line, sizeof line, status) != nullptr;
  fclose(status);
  if (!read) {
    return 0;
  }
  // Skips the first word and stores at most 49 characters of the second, so name needs room for
  // 50; a line with no second word returns 0.
  int stored = sscanf(line, "%*s %49s", name);
  return stored == 1 ? 1 : 0;
}

bool isRecovery(int argc, char** argv) {
  return argc > 0 && argv != nullptr && argv[argc - 1] != nullptr &&
         strcmp(argv[argc - 1], "recovery") == 0;
}
