// A field set: a package whose window holds fields back to back, each a
// 4-byte header (field id, body length; both big-endian 16-bit) and the
// field's packed stream. No count, no terminator: the window ends the set.
#ifndef QDXC_DATASTRUCT_FIELDSET_H
#define QDXC_DATASTRUCT_FIELDSET_H

#include "datastruct/FieldDescribe.h"
#include "datastruct/Package.h"

const int FIELD_HEADER_LENGTH = 4;

inline void WriteFieldHeader(char* header, unsigned short fieldId, unsigned short length) {
  header[0] = static_cast<char>(fieldId >> 8);
  header[1] = static_cast<char>(fieldId);
  header[2] = static_cast<char>(length >> 8);
  header[3] = static_cast<char>(length);
}

inline void ReadFieldHeader(const char* header, unsigned short* fieldId, unsigned short* length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(header);
  *fieldId = static_cast<unsigned short>(p[0] << 8 | p[1]);
  *length = static_cast<unsigned short>(p[2] << 8 | p[3]);
}

class CFieldSet : public CPackage {
 public:
  CFieldSet() = default;
  ~CFieldSet() override;

  // Appends a field header at the tail and reserves length body bytes behind
  // it; the body, or null (nothing changed) when the field would reach the
  // end of the buffer: at least one byte stays free behind every field. A
  // refused field is not in the package: its caller must not send it.
  [[nodiscard]] char* AllocField(unsigned short fieldId, unsigned short length);

  // Decodes the first field of the window with describe's id into
  // structData; describe's stream size, or 0 (structData untouched) when the
  // window holds no such field.
  int GetSingleField(const CFieldDescribe* describe, void* structData);
};

#endif
