#include "utility/Path.h"

#include <cerrno>

bool convertPath(char* out, const char* in) {
  int i = 0;
  for (; in[i] != '\0'; ++i) {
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
  return fopen(local, mode);
}
