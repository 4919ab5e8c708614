/*
 * Handles the "-v" command-line request by printing the version text and exiting, and otherwise
 * publishes the version as a monitor index.
 */
#include "utility/Version.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "utility/MonitorIndexKinds.h"

const char version[] = "v3.6.3_T_20211224 13:58:10";

void showVersion(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "-v") == 0) {
    printf("%s version: %s\n", argv[0], version);
    exit(0);
  }
  // Lives as long as the process.
  new CStringMonitorIndex("Version", version, 36000);
}
