/*
 * Walks a field-set byte range with two pointers: m_pCursor stands on the next header not yet
 * read, and m_pCurrent points at the body of the field the iterator stands on. Next reads headers,
 * skips each body, and stops at a match or at the end. Retrieve decodes the current body with a
 * description. The two subclasses differ only in where that description comes from: the caller, or
 * the filter.
 */
#include "datastruct/FieldIterator.h"

#include "datastruct/FieldSet.h"

CFieldIteratorBase::CFieldIteratorBase(const char* begin, const char* end,
                                       const CFieldDescribe* filter)
    : m_FieldID(0),
      m_nFieldLength(0),
      m_pFilter(filter),
      m_pEnd(end),
      m_pCursor(begin),
      m_pCurrent(nullptr) {
  // Next runs here, so a fresh iterator already stands on the first match; for an empty range
  // IsEnd is true at once.
  Next();
}

void CFieldIteratorBase::Next() {
  // Cleared first, so every early return below reports the end.
  m_pCurrent = nullptr;
  for (;;) {
    if (m_pCursor == nullptr || m_pEnd - m_pCursor < FIELD_HEADER_LENGTH) {
      return;
    }
    ReadFieldHeader(m_pCursor, &m_FieldID, &m_nFieldLength);
    m_pCursor += FIELD_HEADER_LENGTH;
    if (m_pEnd - m_pCursor < m_nFieldLength) {
      return;  // a truncated body ends the walk, wanted or not
    }
    const char* body = m_pCursor;
    // The cursor moves past the body before the id is compared, so skipped fields are stepped over
    // and the next call to Next resumes behind the match.
    m_pCursor += m_nFieldLength;
    if (m_pFilter == nullptr || m_FieldID == m_pFilter->GetFieldID()) {
      m_pCurrent = body;
      return;
    }
  }
}

int CFieldIteratorBase::RetrieveWith(const CFieldDescribe* describe, void* structData) const {
  if (m_pCurrent == nullptr || describe == nullptr) {
    return 0;
  }
  // The header's body length is passed on, so a body shorter than the description zero-fills the
  // rest, and a longer body's extra bytes are ignored. The full stream size is returned even when
  // the body was short.
  describe->StreamToStruct(structData, m_pCurrent, m_nFieldLength);
  return describe->GetStreamSize();
}

CFieldTypeIterator::CFieldTypeIterator(const char* begin, const char* end)
    : CFieldIteratorBase(begin, end, nullptr) {}

int CFieldTypeIterator::Retrieve(const CFieldDescribe* describe, void* structData) const {
  return RetrieveWith(describe, structData);
}

CNamedFieldIterator::CNamedFieldIterator(const char* begin, const char* end,
                                         const CFieldDescribe* describe)
    : CFieldIteratorBase(begin, end, describe) {}

int CNamedFieldIterator::Retrieve(void* structData) const {
  return RetrieveWith(m_pFilter, structData);
}
