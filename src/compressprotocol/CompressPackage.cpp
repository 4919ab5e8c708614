/*
 * Reads and writes the 2-byte header, upper id then method, at the front of the package window:
 * ValidPackage consumes it and MakePackage prepends it.
 */
#include "compressprotocol/CompressPackage.h"

int CCompressPackage::ValidPackage() {
  const int length = Length();
  if (length < kHeaderLength) {
    return -1;
  }
  const unsigned char* header = reinterpret_cast<const unsigned char*>(Address());
  m_upperId = header[0];
  m_method = header[1];
  Pop(kHeaderLength);
  // The returned length includes the two header bytes just consumed.
  return length;
}

int CCompressPackage::MakePackage() {
  unsigned char* header = reinterpret_cast<unsigned char*>(Push(kHeaderLength));
  if (header == nullptr) {
    return -1;
  }
  header[0] = m_upperId;
  header[1] = m_method;
  return 0;
}
