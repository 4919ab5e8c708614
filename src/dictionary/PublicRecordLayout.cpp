// Compile-time proof that every public record has the layout of its wire
// field class: same size, and every member at the same offset with the same
// type. The library copies one into the other byte for byte.
#include <type_traits>

#include "dictionary/QdxData.h"
#include "vorelqdxc/VorelQdxcUserApiStruct.h"

namespace {

#define QDXC_SAME_MEMBER(Name)                                                           \
  static_assert(offsetof(TRecord, Name) == offsetof(TField, Name), "offset of " #Name);  \
  static_assert(std::is_same_v<decltype(TRecord::Name), decltype(TField::Name)>, "type " \
                                                                                 "of " #Name);
#define VORELQDXC_FIELD(Stem, Members)                                         \
  struct SameLayoutOf##Stem {                                                  \
    using TRecord = kvq_vemi::CVorelQdxc##Stem##Field;                         \
    using TField = CQDX##Stem##Field;                                          \
    static_assert(sizeof(TRecord) == sizeof(TField), "size of " #Stem);        \
    static_assert(alignof(TRecord) == alignof(TField), "alignment of " #Stem); \
    Members                                                                    \
  };
#define VORELQDXC_FIELD_SELF VORELQDXC_FIELD
#define VORELQDXC_CHAR QDXC_SAME_MEMBER
#define VORELQDXC_CHARS(Name, N) QDXC_SAME_MEMBER(Name)
#define VORELQDXC_SHORT QDXC_SAME_MEMBER
#define VORELQDXC_INT QDXC_SAME_MEMBER
#define VORELQDXC_DOUBLE QDXC_SAME_MEMBER
#include "vorelqdxc/VorelQdxcFields.def"
#undef VORELQDXC_FIELD
#undef VORELQDXC_FIELD_SELF
#undef VORELQDXC_CHAR
#undef VORELQDXC_CHARS
#undef VORELQDXC_SHORT
#undef VORELQDXC_INT
#undef VORELQDXC_DOUBLE
#undef QDXC_SAME_MEMBER

}  // namespace
