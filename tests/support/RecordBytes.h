// The public records as a front packs them and as it reads what the library
// sends: members in the order of the member table, numbers big-endian,
// character arrays at their full declared size, nothing between members.
// Expanded from the member table alone, not with the library's codecs, for
// fronts played in tests and in the demo.
#ifndef QDXC_TESTS_SUPPORT_RECORDBYTES_H
#define QDXC_TESTS_SUPPORT_RECORDBYTES_H

#include <string>

#include "vorelqdxc/VorelQdxcUserApiStruct.h"

namespace record_bytes {

#define VORELQDXC_FIELD(Stem, Members)                               \
  std::string Pack(const kvq_vemi::CVorelQdxc##Stem##Field& record); \
  bool Unpack(const std::string& stream, kvq_vemi::CVorelQdxc##Stem##Field* record);
#define VORELQDXC_FIELD_SELF(Stem, Members) VORELQDXC_FIELD(Stem, Members)
#define VORELQDXC_CHAR(Name)
#define VORELQDXC_CHARS(Name, N)
#define VORELQDXC_SHORT(Name)
#define VORELQDXC_INT(Name)
#define VORELQDXC_DOUBLE(Name)
#include "vorelqdxc/VorelQdxcFields.def"
#undef VORELQDXC_FIELD
#undef VORELQDXC_FIELD_SELF
#undef VORELQDXC_CHAR
#undef VORELQDXC_CHARS
#undef VORELQDXC_SHORT
#undef VORELQDXC_INT
#undef VORELQDXC_DOUBLE

// The bytes of the first field with this id in a package's field set; empty
// when there is none or the set is cut short.
std::string FindField(const std::string& fieldSet, unsigned short id);

// Copies text into a character array, NUL-padded, cut to leave the last NUL.
template <size_t N>
void SetText(char (&field)[N], const std::string& text) {
  const size_t length = text.size() < N - 1 ? text.size() : N - 1;
  for (size_t i = 0; i < N; ++i) field[i] = i < length ? text[i] : '\0';
}

// A character array's text up to its first NUL, never past its end.
template <size_t N>
std::string Text(const char (&field)[N]) {
  size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  return std::string(field, length);
}

}  // namespace record_bytes

#endif
