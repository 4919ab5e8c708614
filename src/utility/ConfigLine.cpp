/*
 * Splits one settings line in place by writing terminators into it, so the returned name and value
 * stay valid only as long as the line buffer does.
 */
#include "utility/ConfigLine.h"

#include <cstring>

TConfigLine ParseConfigLine(char* line, char** name, char** value) {
  line[strcspn(line, "\r\n")] = '\0';
  if (line[0] == '\0' || line[0] == '#') {
    return TConfigLine::Skip;
  }
  char* start = line + strspn(line, "=");
  if (*start == '\0') {
    return TConfigLine::Malformed;
  }
  char* equals = strchr(start, '=');
  *name = start;
  if (equals == nullptr) {
    *value = start + strlen(start);
  } else {
    *equals = '\0';
    *value = equals + 1;
  }
  return TConfigLine::Item;
}
