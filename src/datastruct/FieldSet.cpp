/*
 * Appends field headers with reserved bodies at the package tail, and finds a single field in the
 * window with a named iterator.
 */
#include "datastruct/FieldSet.h"

#include "datastruct/FieldIterator.h"

CFieldSet::~CFieldSet() = default;

char* CFieldSet::AllocField(unsigned short fieldId, unsigned short length) {
  // Computed in int, so a body of 65535 bytes plus the header cannot wrap.
  int size = FIELD_HEADER_LENGTH + length;
  // The field must end strictly before the buffer's end.
  if (TailRoom() <= size) {
    return nullptr;
  }
  char* header = PushTail(size);
  WriteFieldHeader(header, fieldId, length);
  return header + FIELD_HEADER_LENGTH;
}

int CFieldSet::GetSingleField(const CFieldDescribe* describe, void* structData) {
  // The walk spans the package from Address() to GetTail() and stops at the first field with
  // describe's id.
  CNamedFieldIterator it(Address(), GetTail(), describe);
  return it.Retrieve(structData);
}
