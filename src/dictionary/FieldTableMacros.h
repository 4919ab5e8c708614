// The expansions of the member-list entries (vorelqdxc/VorelQdxcFields.def and
// dictionary/WireOnlyFields.def) that the dictionary uses. An expansion site
// defines QDXC_MEMBER_SET as one of the sets below and QDXC_EACH_FIELD /
// QDXC_EACH_FIELD_SELF (Stem, Members), then includes
// "dictionary/FieldTables.inc".
#ifndef QDXC_DICTIONARY_FIELDTABLEMACROS_H
#define QDXC_DICTIONARY_FIELDTABLEMACROS_H

#include <cstddef>

#include "datastruct/FieldDescribe.h"

#define QDXC_CAT_(a, b) a##b
#define QDXC_CAT(a, b) QDXC_CAT_(a, b)
// The macro of the current set for one member type.
#define QDXC_MEMBER(Type) QDXC_CAT(QDXC_MEMBER_SET, Type)

// DECLARE: the data members of a record.
#define QDXC_DECLARE_CHAR(Name) char Name;
#define QDXC_DECLARE_CHARS(Name, N) char Name[N];
#define QDXC_DECLARE_SHORT(Name) short Name;
#define QDXC_DECLARE_INT(Name) int Name;
#define QDXC_DECLARE_DOUBLE(Name) double Name;

// APPEND: statements appending the member records (type, structure offset,
// size, name; the stream offset follows), where `describe` is the description
// and `TSelf` the field class.
#define QDXC_APPEND_MEMBER(Type, Name, Size) \
  describe.AddMember(Type, static_cast<int>(offsetof(TSelf, Name)), Size, #Name);
#define QDXC_APPEND_CHAR(Name) QDXC_APPEND_MEMBER(MEMBER_TYPE_CHAR, Name, 1)
#define QDXC_APPEND_CHARS(Name, N) QDXC_APPEND_MEMBER(MEMBER_TYPE_CHAR, Name, N)
#define QDXC_APPEND_SHORT(Name) QDXC_APPEND_MEMBER(MEMBER_TYPE_SHORT, Name, 2)
#define QDXC_APPEND_INT(Name) QDXC_APPEND_MEMBER(MEMBER_TYPE_INT, Name, 4)
#define QDXC_APPEND_DOUBLE(Name) QDXC_APPEND_MEMBER(MEMBER_TYPE_DOUBLE, Name, 8)

// SIZE: terms of the stream size, `0 Members` sums it.
#define QDXC_SIZE_CHAR(Name) +1
#define QDXC_SIZE_CHARS(Name, N) +(N)
#define QDXC_SIZE_SHORT(Name) +2
#define QDXC_SIZE_INT(Name) +4
#define QDXC_SIZE_DOUBLE(Name) +8

// COUNT: terms of the member count.
#define QDXC_COUNT_CHAR(Name) +1
#define QDXC_COUNT_CHARS(Name, N) +1
#define QDXC_COUNT_SHORT(Name) +1
#define QDXC_COUNT_INT(Name) +1
#define QDXC_COUNT_DOUBLE(Name) +1

#endif
