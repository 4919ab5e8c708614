// The records of the interface: what applications fill for a request and read
// in a callback. Each record kvq_vemi::CVorelQdxc<Stem>Field has the layout of
// the library's wire field class of the same stem (plain members in list order
// at natural alignment), so the library copies it byte for byte.
#ifndef VORELQDXC_USERAPISTRUCT_H
#define VORELQDXC_USERAPISTRUCT_H

namespace kvq_vemi {

#define VORELQDXC_FIELD(Stem, Members) \
  struct CVorelQdxc##Stem##Field {     \
    Members                            \
  };
#define VORELQDXC_FIELD_SELF(Stem, Members) VORELQDXC_FIELD(Stem, Members)
#define VORELQDXC_CHAR(Name) char Name;
#define VORELQDXC_CHARS(Name, N) char Name[N];
#define VORELQDXC_SHORT(Name) short Name;
#define VORELQDXC_INT(Name) int Name;
#define VORELQDXC_DOUBLE(Name) double Name;
#include "VorelQdxcFields.def"
#undef VORELQDXC_FIELD
#undef VORELQDXC_FIELD_SELF
#undef VORELQDXC_CHAR
#undef VORELQDXC_CHARS
#undef VORELQDXC_SHORT
#undef VORELQDXC_INT
#undef VORELQDXC_DOUBLE

}  // namespace kvq_vemi

#endif
