// The package of the compression layer: a 2-byte header, upper id and
// method, in front of the rest of a link-layer body.
#ifndef QDXC_COMPRESSPROTOCOL_COMPRESSPACKAGE_H
#define QDXC_COMPRESSPROTOCOL_COMPRESSPACKAGE_H

#include "datastruct/Package.h"

class CCompressPackage : public CPackage {
 public:
  static const int kHeaderLength = 2;
  // Methods on the wire.
  static const unsigned char kMethodNone = 0;
  static const unsigned char kMethodZero = 3;

  CCompressPackage() : m_upperId(0), m_method(kMethodNone) {}

  int GetActiveID() override { return m_upperId; }
  // Takes the header; the package always spans the whole window: its length,
  // or -1 for fewer than 2 bytes.
  int ValidPackage() override;
  // Writes the header in front of the window: 0, or -1 without head room.
  int MakePackage() override;

  unsigned char GetUpperID() const { return m_upperId; }
  void SetUpperID(unsigned char id) { m_upperId = id; }
  unsigned char GetMethod() const { return m_method; }
  void SetMethod(unsigned char method) { m_method = method; }

 private:
  unsigned char m_upperId;
  unsigned char m_method;
};

#endif
