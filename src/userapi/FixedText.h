// Texts in fixed-size character arrays, which need not end in a NUL.
#ifndef QDXC_USERAPI_FIXEDTEXT_H
#define QDXC_USERAPI_FIXEDTEXT_H

#include <cstring>

// Copies at most max characters of the text in (an array of inSize bytes,
// read no further than its first NUL) to out and writes a NUL after them;
// out holds at least max + 1 bytes.
inline void CopyFixedText(char* out, const char* in, size_t inSize, size_t max) {
  const size_t length = strnlen(in, inSize < max ? inSize : max);
  memcpy(out, in, length);
  out[length] = '\0';
}

#endif
