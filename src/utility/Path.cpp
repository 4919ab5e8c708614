/*
 * Rewrites path separators into the local form and opens files under the rewritten path. mfopen
 * relies on convertPath refusing, rather than cutting, a path that is too long.
 */
#include "utility/Path.h"

#include <cerrno>
#include <string>

bool convertPath(char* out, const char* in) {
  int i = 0;
  for (; in[i] != '\0'; ++i) {
    // This is reached only when a character remains for the last slot, which must stay free for
    // the terminator.
    if (i == kMaxPathSize - 1) {
      out[0] = '\0';
      return false;
    }
    char c = in[i];
    out[i] = (c == '\\' || c == '$') ? '/' : c;
  }
  out[i] = '\0';
  return true;
}

FILE* mfopen(const char* path, const char* mode) {
  char local[kMaxPathSize];
  if (!convertPath(local, path)) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  // Close-on-exec: no program that the process starts inherits the file.
  const std::string closeOnExec = std::string(mode) + "e";
  return fopen(local, closeOnExec.c_str());
}
