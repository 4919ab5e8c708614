// Iterators over the fields of a field-set byte range. A walk visits whole
// fields only: it ends when fewer than 4 header bytes remain or a header
// announces more body bytes than remain, so no field is read past the end.
//
//   for (CNamedFieldIterator it(begin, end, &describe); !it.IsEnd(); it.Next())
//     it.Retrieve(&record);
#ifndef QDXC_DATASTRUCT_FIELDITERATOR_H
#define QDXC_DATASTRUCT_FIELDITERATOR_H

#include "datastruct/FieldDescribe.h"

class CFieldIteratorBase {
 public:
  // Stands on the first field of [begin, end) (of filter's id when set).
  CFieldIteratorBase(const char* begin, const char* end, const CFieldDescribe* filter);

  // Moves to the next field (of the filter's id when set).
  void Next();

  bool IsEnd() const { return m_pCurrent == nullptr; }
  // Id and body length of the current field, in host order.
  unsigned short GetFieldID() const { return m_FieldID; }
  unsigned short GetFieldLength() const { return m_nFieldLength; }
  // Body of the current field; null at the end.
  const char* GetFieldBody() const { return m_pCurrent; }

 protected:
  // Decodes the current body with describe; its stream size, or 0 when no
  // field is current or describe is null.
  int RetrieveWith(const CFieldDescribe* describe, void* structData) const;

  unsigned short m_FieldID;
  unsigned short m_nFieldLength;
  const CFieldDescribe* m_pFilter;
  const char* m_pEnd;
  const char* m_pCursor;
  const char* m_pCurrent;
};

// Every field of the range.
class CFieldTypeIterator : public CFieldIteratorBase {
 public:
  CFieldTypeIterator(const char* begin, const char* end);
  // Decodes the current field with a description chosen by the caller.
  int Retrieve(const CFieldDescribe* describe, void* structData) const;
};

// The fields of the description's id.
class CNamedFieldIterator : public CFieldIteratorBase {
 public:
  CNamedFieldIterator(const char* begin, const char* end, const CFieldDescribe* describe);
  // Decodes the current field with the iterator's description.
  int Retrieve(void* structData) const;
};

#endif
