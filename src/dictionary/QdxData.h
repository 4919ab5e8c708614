// The wire field classes CQDX<Stem>Field: plain structures laid out from their
// member lists, each with the static description m_Describe that encodes it to
// its packed big-endian stream and back. The descriptions are built at load,
// in the order of dictionary/FieldRegistry.def.
#ifndef QDXC_DICTIONARY_QDXDATA_H
#define QDXC_DICTIONARY_QDXDATA_H

#include "dictionary/FieldTableMacros.h"

// The classes. Those of the FIELD_SELF entries append their own member records
// with DescribeMembers(), which uses no data of its object.
#define QDXC_MEMBER_SET QDXC_DECLARE
#define QDXC_EACH_FIELD(Stem, Members)        \
  struct CQDX##Stem##Field {                  \
    Members static CFieldDescribe m_Describe; \
  };
#define QDXC_EACH_FIELD_SELF(Stem, Members)   \
  struct CQDX##Stem##Field {                  \
    Members static CFieldDescribe m_Describe; \
    inline void DescribeMembers();            \
  };
#include "dictionary/FieldTables.inc"
#undef QDXC_MEMBER_SET
#undef QDXC_EACH_FIELD
#undef QDXC_EACH_FIELD_SELF

#define QDXC_MEMBER_SET QDXC_APPEND
#define QDXC_EACH_FIELD(Stem, Members)
#define QDXC_EACH_FIELD_SELF(Stem, Members)          \
  inline void CQDX##Stem##Field::DescribeMembers() { \
    using TSelf = CQDX##Stem##Field;                 \
    CFieldDescribe& describe = m_Describe;           \
    Members                                          \
  }
#include "dictionary/FieldTables.inc"
#undef QDXC_MEMBER_SET
#undef QDXC_EACH_FIELD
#undef QDXC_EACH_FIELD_SELF

#endif
