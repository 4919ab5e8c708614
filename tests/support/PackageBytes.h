// Packages filled with given bytes, and their windows as text, for tests of
// the protocol layers.
#ifndef QDXC_TESTS_SUPPORT_PACKAGEBYTES_H
#define QDXC_TESTS_SUPPORT_PACKAGEBYTES_H

#include <cstring>
#include <string>

#include "datastruct/Package.h"

// A new buffer with headRoom bytes in front; the window holds the bytes.
inline void FillPackage(CPackage& package, const std::string& bytes, int headRoom = 0) {
  package.ConstructAllocate(static_cast<int>(bytes.size()), headRoom);
  package.AllocateMax();
  if (!bytes.empty()) {
    memcpy(package.Address(), bytes.data(), bytes.size());
  }
}

inline std::string WindowOf(const CPackage& package) {
  return std::string(package.Address(), package.Length());
}

#endif
