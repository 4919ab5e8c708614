// Unsigned integers of 1 to 8 bytes in network (big-endian) byte order, as
// the wire and file formats store them.
#ifndef QDXC_UTILITY_BIGENDIAN_H
#define QDXC_UTILITY_BIGENDIAN_H

#include <cstdint>

inline uint64_t GetBigEndian(const unsigned char* in, int size) {
  uint64_t value = 0;
  for (int i = 0; i < size; ++i) {
    value = (value << 8) | in[i];
  }
  return value;
}

inline void PutBigEndian(unsigned char* out, uint64_t value, int size) {
  for (int i = size - 1; i >= 0; --i) {
    out[i] = static_cast<unsigned char>(value);
    value >>= 8;
  }
}

#endif
