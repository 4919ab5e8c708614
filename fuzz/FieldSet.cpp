// Feeds arbitrary bytes, as a peer would send them, through the field
// iterators and the stream decoder, and checks that every decoded field
// encodes back to the bytes it came from.
#include "datastruct/FieldSet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "datastruct/FieldIterator.h"

namespace {

// Every member type, with padding, and one unknown type code.
struct TFuzzField {
  char Flag;
  short Series;
  int Number;
  char Name[13];
  float Ratio;
  double Price;
  char Skipped[2];
  char Tail[5];
  static CFieldDescribe m_Describe;
};

void DescribeFuzzField() {
  CFieldDescribe& d = TFuzzField::m_Describe;
  d.AddMember(MEMBER_TYPE_CHAR, offsetof(TFuzzField, Flag), 1, "Flag");
  d.AddMember(MEMBER_TYPE_SHORT, offsetof(TFuzzField, Series), 2, "Series");
  d.AddMember(MEMBER_TYPE_INT, offsetof(TFuzzField, Number), 4, "Number");
  d.AddMember(MEMBER_TYPE_CHAR, offsetof(TFuzzField, Name), 13, "Name");
  d.AddMember(MEMBER_TYPE_FLOAT, offsetof(TFuzzField, Ratio), 4, "Ratio");
  d.AddMember(MEMBER_TYPE_DOUBLE, offsetof(TFuzzField, Price), 8, "Price");
  d.AddMember(7, offsetof(TFuzzField, Skipped), 2, "Skipped");
  d.AddMember(MEMBER_TYPE_CHAR, offsetof(TFuzzField, Tail), 5, "Tail");
}

}  // namespace

CFieldDescribe TFuzzField::m_Describe(0x0102, sizeof(TFuzzField), "TFuzzField", "fuzz",
                                      DescribeFuzzField);

namespace {

// Decodes the current field into a structure on the heap of exactly the
// struct size (so ASan sees any write beyond it) and checks the round trip
// over the part of the stream that the body covered.
void CheckField(const char* body, int length, int retrieved, const char* decoded) {
  const CFieldDescribe& d = TFuzzField::m_Describe;
  if (retrieved != d.GetStreamSize()) abort();
  std::unique_ptr<char[]> stream(new char[d.GetStreamSize()]);
  memset(stream.get(), 0, d.GetStreamSize());
  d.StructToStream(decoded, stream.get());
  for (int i = 0; i < d.GetMemberCount(); i++) {
    const TMemberDescribe& m = d.GetMember(i);
    bool whole = m.m_nStreamOffset + m.m_nSize <= length;
    if (!whole) break;
    if (m.m_nType <= MEMBER_TYPE_DOUBLE &&
        memcmp(stream.get() + m.m_nStreamOffset, body + m.m_nStreamOffset, m.m_nSize) != 0) {
      abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact heap copy: a read one byte past the input is caught.
  std::unique_ptr<char[]> bytes(new char[size]);
  if (size > 0) memcpy(bytes.get(), data, size);
  const char* begin = bytes.get();
  const char* end = begin + size;
  const int structSize = TFuzzField::m_Describe.GetStructSize();

  int wanted = 0;  // fields of the description's id in the full walk
  for (CFieldTypeIterator it(begin, end); !it.IsEnd(); it.Next()) {
    const char* body = it.GetFieldBody();
    if (body < begin + FIELD_HEADER_LENGTH || body + it.GetFieldLength() > end) abort();
    std::unique_ptr<char[]> decoded(new char[structSize]);
    int got = it.Retrieve(&TFuzzField::m_Describe, decoded.get());
    CheckField(body, it.GetFieldLength(), got, decoded.get());
    if (it.GetFieldID() == TFuzzField::m_Describe.GetFieldID()) wanted++;
  }

  int named = 0;
  for (CNamedFieldIterator it(begin, end, &TFuzzField::m_Describe); !it.IsEnd(); it.Next()) {
    if (it.GetFieldID() != TFuzzField::m_Describe.GetFieldID()) abort();
    std::unique_ptr<char[]> decoded(new char[structSize]);
    CheckField(it.GetFieldBody(), it.GetFieldLength(), it.Retrieve(decoded.get()), decoded.get());
    named++;
  }
  if (named != wanted) abort();

  // The same bytes as a package window, decoded with GetSingleField.
  CFieldSet set;
  set.SetData(bytes.get(), static_cast<int>(size));
  std::unique_ptr<char[]> single(new char[structSize]);
  int got = set.GetSingleField(&TFuzzField::m_Describe, single.get());
  if ((got != 0) != (named > 0)) abort();

  // The whole input as one stream of every length up to its size.
  std::unique_ptr<char[]> whole(new char[structSize]);
  TFuzzField::m_Describe.StreamToStruct(whole.get(), begin, static_cast<int>(size));
  return 0;
}
