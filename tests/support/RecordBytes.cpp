/*
 * Packs and unpacks each public record to and from a flat byte stream by expanding the member
 * table three times. The first pass gives each record's stream size, the second writes Pack and
 * the third writes Unpack. Each pass defines the member macros, includes the table and then
 * undefines them, so all three see the same members in the same order. Numbers go through PutBig
 * and GetBig, and doubles travel as their raw 64-bit pattern. FindField walks a package's field
 * set, which is a run of id and length headers.
 */
#include "support/RecordBytes.h"

#include <cstdint>
#include <cstring>

namespace record_bytes {
namespace {

// Writes the low size bytes of value, most significant first: 0x0102 with size 2 gives bytes 01
// 02, and any higher bytes are dropped.
void PutBig(std::string* out, uint64_t value, int size) {
  for (int i = size - 1; i >= 0; --i) out->push_back(static_cast<char>(value >> (8 * i)));
}

// Reads size bytes at *at as a big-endian number and moves *at past them; the caller must make
// sure they exist. Bytes 01 02 with size 2 give 258.
uint64_t GetBig(const std::string& in, size_t* at, int size) {
  uint64_t value = 0;
  for (int i = 0; i < size; ++i) value = value << 8 | static_cast<unsigned char>(in[(*at)++]);
  return value;
}

// memcpy moves the bit pattern between double and uint64_t without breaking the language's
// aliasing rules, so the eight bytes round-trip exactly.
void PutDouble(std::string* out, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  PutBig(out, bits, 8);
}

double GetDouble(const std::string& in, size_t* at) {
  const uint64_t bits = GetBig(in, at, 8);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

// Stream size, packing and unpacking of each record, member by member.
#define VORELQDXC_CHAR(Name) +1
#define VORELQDXC_CHARS(Name, N) +(N)
#define VORELQDXC_SHORT(Name) +2
#define VORELQDXC_INT(Name) +4
#define VORELQDXC_DOUBLE(Name) +8
// The member list becomes a sum after 0: a record with a CHAR, an INT and a DOUBLE gives 0 +1 +4
// +8 = 13, a compile-time constant per record.
#define VORELQDXC_FIELD(Stem, Members) constexpr size_t kStreamSize##Stem = 0 Members;
// Records listed with FIELD_SELF are sized, packed and unpacked exactly as FIELD records.
#define VORELQDXC_FIELD_SELF(Stem, Members) VORELQDXC_FIELD(Stem, Members)
#include "vorelqdxc/VorelQdxcFields.def"
#undef VORELQDXC_FIELD
#undef VORELQDXC_FIELD_SELF
#undef VORELQDXC_CHAR
#undef VORELQDXC_CHARS
#undef VORELQDXC_SHORT
#undef VORELQDXC_INT
#undef VORELQDXC_DOUBLE

// Stream sizes of the field classes the fronts build most, as the field
// catalogue gives them.
static_assert(kStreamSizeRspInfo == 85 && kStreamSizeInputOrder == 315 && kStreamSizeOrder == 714 &&
                  kStreamSizeTrade == 375 && kStreamSizeQryOrder == 120 &&
                  kStreamSizeInstrumentStatus == 95 && kStreamSizeBulletin == 874,
              "stream sizes differ from the field catalogue");

// CHARS appends the whole declared array, bytes after a NUL included; SHORT and INT go through
// unsigned types, so a negative value keeps its two's-complement bits.
#define VORELQDXC_CHAR(Name) out.push_back(r.Name);
#define VORELQDXC_CHARS(Name, N) out.append(r.Name, N);
#define VORELQDXC_SHORT(Name) PutBig(&out, static_cast<uint16_t>(r.Name), 2);
#define VORELQDXC_INT(Name) PutBig(&out, static_cast<uint32_t>(r.Name), 4);
#define VORELQDXC_DOUBLE(Name) PutDouble(&out, r.Name);
// Reserving the exact stream size up front means the appends that follow never reallocate.
#define VORELQDXC_FIELD(Stem, Members)                           \
  std::string Pack(const kvq_vemi::CVorelQdxc##Stem##Field& r) { \
    std::string out;                                             \
    out.reserve(kStreamSize##Stem);                              \
    Members return out;                                          \
  }
#define VORELQDXC_FIELD_SELF(Stem, Members) VORELQDXC_FIELD(Stem, Members)
#include "vorelqdxc/VorelQdxcFields.def"
#undef VORELQDXC_FIELD
#undef VORELQDXC_FIELD_SELF
#undef VORELQDXC_CHAR
#undef VORELQDXC_CHARS
#undef VORELQDXC_SHORT
#undef VORELQDXC_INT
#undef VORELQDXC_DOUBLE

// Members are read in the order Pack wrote them, with at as the running offset into the input.
#define VORELQDXC_CHAR(Name) r->Name = in[at++];
#define VORELQDXC_CHARS(Name, N)           \
  std::memcpy(r->Name, in.data() + at, N); \
  at += (N);
// Going back through uint16_t before short makes bytes FF FE read as -2 rather than 65534.
#define VORELQDXC_SHORT(Name) \
  r->Name = static_cast<short>(static_cast<uint16_t>(GetBig(in, &at, 2)));
#define VORELQDXC_INT(Name) r->Name = static_cast<int>(static_cast<uint32_t>(GetBig(in, &at, 4)));
#define VORELQDXC_DOUBLE(Name) r->Name = GetDouble(in, &at);
// Any input whose length differs from the stream size is refused before a member is read, which
// keeps every read inside the string; on false *r is left unchanged.
#define VORELQDXC_FIELD(Stem, Members)                                       \
  bool Unpack(const std::string& in, kvq_vemi::CVorelQdxc##Stem##Field* r) { \
    if (in.size() != kStreamSize##Stem) return false;                        \
    size_t at = 0;                                                           \
    Members return true;                                                     \
  }
#define VORELQDXC_FIELD_SELF(Stem, Members) VORELQDXC_FIELD(Stem, Members)
#include "vorelqdxc/VorelQdxcFields.def"
#undef VORELQDXC_FIELD
#undef VORELQDXC_FIELD_SELF
#undef VORELQDXC_CHAR
#undef VORELQDXC_CHARS
#undef VORELQDXC_SHORT
#undef VORELQDXC_INT
#undef VORELQDXC_DOUBLE

// Each entry is a 2-byte id, a 2-byte length and that many bytes: for 00 05 00 02 AA BB and id 5
// the result is AA BB. A length running past the end, or fewer than 4 bytes left, ends the search
// empty, and a found empty field looks the same as a missing one.
std::string FindField(const std::string& fieldSet, unsigned short id) {
  size_t at = 0;
  while (at + 4 <= fieldSet.size()) {
    const unsigned short fieldId = static_cast<unsigned short>(GetBig(fieldSet, &at, 2));
    const size_t length = static_cast<size_t>(GetBig(fieldSet, &at, 2));
    if (at + length > fieldSet.size()) return std::string();
    if (fieldId == id) return fieldSet.substr(at, length);
    at += length;
  }
  return std::string();
}

}  // namespace record_bytes
