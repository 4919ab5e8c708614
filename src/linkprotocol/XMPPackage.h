// The package of the XMP link layer. Wire form, numbers big-endian:
//   type (1)  extension length (1)  body length (2)  [extension]  body
// The type names the upper layer (0: link-layer control package); the
// extension, when its length is not 0, is tag (1), data length (1), data.
#ifndef QDXC_LINKPROTOCOL_XMPPACKAGE_H
#define QDXC_LINKPROTOCOL_XMPPACKAGE_H

#include "datastruct/Package.h"

class CXMPPackage : public CPackage {
 public:
  static const int kHeaderLength = 4;
  static const int kMaxBodyLength = 4096;
  static const int kMaxExtensionLength = 127;
  static const int kMaxExtensionData = 127;

  // Extension tags.
  static const unsigned char kTagHeartbeat = 5;
  static const unsigned char kTagWriteTimeout = 7;

  CXMPPackage();

  int GetActiveID() override { return m_type; }
  // Parses one package at the head of the window and leaves its body in the
  // window: the package's total length; -1 when incomplete, -2 for a body
  // above 4096 bytes, -3 for an extension length of 1 or above 127.
  int ValidPackage() override;
  // Writes the extension (when a tag is set) and the header in front of the
  // body: 0, or -1 when the head room is used up or the body or extension
  // is longer than the wire form allows.
  int MakePackage() override;

  // Copies at most 127 data bytes.
  void SetExtHeader(unsigned char tag, unsigned char length, const unsigned char* data);

  unsigned char GetType() const { return m_type; }
  void SetType(unsigned char type) { m_type = type; }
  unsigned char GetExtensionLength() const { return m_extensionLength; }
  unsigned short GetBodyLength() const { return m_bodyLength; }
  unsigned char GetTag() const { return m_tag; }
  unsigned char GetExtensionDataLength() const { return m_extensionDataLength; }
  const unsigned char* GetExtensionData() const { return m_extensionData; }

 private:
  void ClearExtension();

  unsigned char m_type;
  unsigned char m_extensionLength;
  unsigned short m_bodyLength;
  unsigned char m_tag;
  unsigned char m_extensionDataLength;
  unsigned char m_extensionData[kMaxExtensionData];
};

#endif
