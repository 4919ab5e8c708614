/*
 * Parses and builds XMP link packages inside a CPackage window. ValidPackage reads the header and
 * extension at the window's head, keeps the extension in the object and leaves only the body.
 * MakePackage writes the object's extension and then the header in front of the body, so the
 * header ends up first on the wire.
 */
#include "linkprotocol/XMPPackage.h"

#include <cstring>

namespace {

// The extension length byte counts tag and data length too.
const int kExtensionHead = 2;

}  // namespace

CXMPPackage::CXMPPackage() : m_type(0), m_extensionLength(0), m_bodyLength(0) { ClearExtension(); }

void CXMPPackage::ClearExtension() {
  m_tag = 0;
  m_extensionDataLength = 0;
  memset(m_extensionData, 0, sizeof(m_extensionData));
}

// Example: bytes 00 08 00 10 with 30 available give extension 8 and body 16, total 28; the window
// is cut to 28 and the 12 head bytes are popped, leaving the 16-byte body.
int CXMPPackage::ValidPackage() {
  const int available = Length();
  if (available < kHeaderLength) {
    return -1;
  }
  const unsigned char* header = reinterpret_cast<const unsigned char*>(Address());
  m_type = header[0];
  m_extensionLength = header[1];
  m_bodyLength = static_cast<unsigned short>((header[2] << 8) | header[3]);
  const int extensionLength = m_extensionLength;
  const int bodyLength = m_bodyLength;
  if (bodyLength > kMaxBodyLength) {
    return -2;
  }
  // An extension of length 1 would hold only the tag, with no room for the data length byte.
  if (extensionLength == 1 || extensionLength > kMaxExtensionLength) {
    return -3;
  }
  const int total = kHeaderLength + extensionLength + bodyLength;
  if (available < total) {
    return -1;
  }
  ClearExtension();
  if (extensionLength != 0) {
    const unsigned char* extension = header + kHeaderLength;
    m_tag = extension[0];
    m_extensionDataLength = extension[1];
    // The bytes copied are the extension length less its two head bytes, not the data length byte
    // read from the wire.
    memcpy(m_extensionData, extension + kExtensionHead, extensionLength - kExtensionHead);
  }
  Truncate(total);
  Pop(kHeaderLength + extensionLength);
  return total;
}

int CXMPPackage::MakePackage() {
  const int bodyLength = Length();
  if (bodyLength > kMaxBodyLength) {
    return -1;
  }
  int extensionLength = 0;
  // Tag 0 means no extension. A data length of 126 or 127 makes the extension longer than 127, and
  // the package is refused.
  if (m_tag != 0) {
    extensionLength = m_extensionDataLength + kExtensionHead;
    if (extensionLength > kMaxExtensionLength) {
      return -1;
    }
    unsigned char* extension = reinterpret_cast<unsigned char*>(Push(extensionLength));
    if (extension == nullptr) {
      return -1;
    }
    extension[0] = m_tag;
    extension[1] = m_extensionDataLength;
    memcpy(extension + kExtensionHead, m_extensionData, m_extensionDataLength);
  }
  unsigned char* header = reinterpret_cast<unsigned char*>(Push(kHeaderLength));
  if (header == nullptr) {
    return -1;
  }
  m_extensionLength = static_cast<unsigned char>(extensionLength);
  m_bodyLength = static_cast<unsigned short>(bodyLength);
  header[0] = m_type;
  header[1] = m_extensionLength;
  header[2] = static_cast<unsigned char>(bodyLength >> 8);
  header[3] = static_cast<unsigned char>(bodyLength);
  return 0;
}

void CXMPPackage::SetExtHeader(unsigned char tag, unsigned char length, const unsigned char* data) {
  if (length > kMaxExtensionData) {
    length = kMaxExtensionData;
  }
  m_tag = tag;
  m_extensionDataLength = length;
  if (length > 0) {
    memcpy(m_extensionData, data, length);
  }
}
