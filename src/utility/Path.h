// Paths in the local form. Every file opened under the caller's flow path
// goes through mfopen.
#ifndef QDXC_UTILITY_PATH_H
#define QDXC_UTILITY_PATH_H

#include <climits>
#include <cstdio>

// Room for the longest path the system accepts, terminator included.
const int kMaxPathSize = PATH_MAX;

// Copies in to out turning every backslash, slash and dollar sign into a
// slash. out must hold kMaxPathSize characters. A path that does not fit is
// refused, never cut: out becomes the empty text and the result is false.
bool convertPath(char* out, const char* in);

// Opens the converted path with fopen(mode), close-on-exec; null when the
// open fails or the path is too long (errno ENAMETOOLONG then).
FILE* mfopen(const char* path, const char* mode);

#endif
