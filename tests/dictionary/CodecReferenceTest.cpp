// The codec against a straightforward member-by-member coder written from
// the stream rules (text as it is, numbers byte-reversed at their offsets),
// on every field class of the dictionary with patterned and random records,
// whole and cut-short streams.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "FieldCatalog.h"
#include "datastruct/FieldDescribe.h"

namespace {

using TBytes = std::vector<unsigned char>;

bool IsNumber(int type) { return type >= MEMBER_TYPE_SHORT && type <= MEMBER_TYPE_DOUBLE; }

// Byte k of a member goes to byte k (text) or size - 1 - k (numbers).
int Mirror(const TMemberDescribe& m, int k) { return IsNumber(m.m_nType) ? m.m_nSize - 1 - k : k; }

TBytes ReferenceEncode(const CFieldDescribe& d, const TBytes& record) {
  TBytes stream(static_cast<std::size_t>(d.GetStreamSize()), 0);
  for (int i = 0; i < d.GetMemberCount(); i++) {
    const TMemberDescribe& m = d.GetMember(i);
    for (int k = 0; k < m.m_nSize; k++) {
      stream[m.m_nStreamOffset + k] = record[m.m_nStructOffset + Mirror(m, k)];
    }
  }
  return stream;
}

// Decodes into record as far as the stream holds whole members, then zeroes
// from the first missing member's offset to the end of the structure.
void ReferenceDecode(const CFieldDescribe& d, const TBytes& stream, int length, TBytes& record) {
  for (int i = 0; i < d.GetMemberCount(); i++) {
    const TMemberDescribe& m = d.GetMember(i);
    if (m.m_nStreamOffset + m.m_nSize > length) {
      for (std::size_t b = m.m_nStructOffset; b < record.size(); b++) record[b] = 0;
      return;
    }
    for (int k = 0; k < m.m_nSize; k++) {
      record[m.m_nStructOffset + Mirror(m, k)] = stream[m.m_nStreamOffset + k];
    }
  }
}

// The lengths at which a stream is cut: none, every member boundary, and one
// byte into every member.
std::vector<int> CutLengths(const CFieldDescribe& d) {
  std::vector<int> lengths = {0, d.GetStreamSize()};
  for (int i = 0; i < d.GetMemberCount(); i++) {
    lengths.push_back(d.GetMember(i).m_nStreamOffset);
    lengths.push_back(d.GetMember(i).m_nStreamOffset + 1);
  }
  return lengths;
}

void CheckClass(const TFieldClassRow& row, const TBytes& record, unsigned char oldByte) {
  const CFieldDescribe& d = *row.describe;
  const int size = d.GetStreamSize();
  // Guard bytes behind the stream catch writes past its end.
  TBytes stream(static_cast<std::size_t>(size) + 16, 0x5a);
  d.StructToStream(record.data(), stream.data());
  const TBytes expected = ReferenceEncode(d, record);
  ASSERT_TRUE(std::equal(expected.begin(), expected.end(), stream.begin())) << "encode";
  for (std::size_t k = 0; k < 16; k++) ASSERT_EQ(stream[size + k], 0x5a) << "past the end";

  for (int length : CutLengths(d)) {
    SCOPED_TRACE(length);
    TBytes decoded(record.size(), oldByte);
    TBytes reference(record.size(), oldByte);
    d.StreamToStruct(decoded.data(), stream.data(), length);
    ReferenceDecode(d, stream, length, reference);
    ASSERT_EQ(decoded, reference) << "decode";
  }
}

TEST(FieldCodecReference, PatternedRecordsOfEveryClass) {
  for (const TFieldClassRow& row : FieldCatalog()) {
    SCOPED_TRACE(row.stem);
    TBytes record(static_cast<std::size_t>(row.describe->GetStructSize()));
    for (std::size_t i = 0; i < record.size(); i++) record[i] = static_cast<unsigned char>(i + 1);
    CheckClass(row, record, 0xa5);
  }
}

TEST(FieldCodecReference, RandomRecordsOfEveryClass) {
  std::mt19937 random(20240517);
  for (const TFieldClassRow& row : FieldCatalog()) {
    SCOPED_TRACE(row.stem);
    for (int round = 0; round < 4; round++) {
      TBytes record(static_cast<std::size_t>(row.describe->GetStructSize()));
      for (unsigned char& byte : record) byte = static_cast<unsigned char>(random());
      CheckClass(row, record, static_cast<unsigned char>(random()));
    }
  }
}

}  // namespace
