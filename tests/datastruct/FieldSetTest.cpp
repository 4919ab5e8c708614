/*
 * Checks how field sets are walked, decoded and built. Each field is a 2-byte big-endian id, then
 * a 2-byte big-endian body length, then the body. A type iterator visits every whole field, and a
 * named iterator visits only fields whose id matches its descriptor. Both are expected to stop at
 * the first field whose header or body runs past the end. The CFieldSet tests open an empty
 * window, append fields with AllocField, encode bodies through descriptors and find them again
 * with GetSingleField.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestFields.h"
#include "datastruct/FieldIterator.h"
#include "datastruct/FieldSet.h"

namespace {

typedef std::vector<unsigned char> Bytes;
typedef std::vector<std::pair<int, int>> Visits;  // (field id, body length)

// Heap copy of exactly the given bytes, so ASan sees any read beyond them.
std::unique_ptr<char[]> ExactCopy(const Bytes& bytes) {
  // A zero-length array is still a valid allocation; memcpy is skipped then because data() of an
  // empty vector may be null.
  std::unique_ptr<char[]> copy(new char[bytes.size()]);
  if (!bytes.empty()) memcpy(copy.get(), bytes.data(), bytes.size());
  return copy;
}

template <class Iterator>
Visits Walk(Iterator it) {
  Visits visits;
  // Walk takes the iterator by value, so each walk starts from the iterator as it was constructed.
  for (; !it.IsEnd(); it.Next()) visits.push_back({it.GetFieldID(), it.GetFieldLength()});
  return visits;
}

struct WalkCase {
  const char* name;
  Bytes bytes;
  Visits all;    // what a type iterator visits
  Visits named;  // what a named iterator for id 0x1001 visits
};

// In "three bytes of leftover", the field 7 with one body byte is followed by 3 bytes, too few for
// a header. In "truncated last body", the second header claims 3 bytes with 2 left. In the
// unwanted-field case, 0x2002 claims 9 bytes with 5 left, and the named iterator stops there
// instead of reaching the whole 0x1001 field behind it.
const WalkCase kWalkCases[] = {
    {"empty", {}, {}, {}},
    {"one field", {0x10, 0x01, 0x00, 0x02, 0xAA, 0xBB}, {{0x1001, 2}}, {{0x1001, 2}}},
    {"bare header", {0x00, 0x07, 0x00, 0x00}, {{7, 0}}, {}},
    {"A B A",
     {0x10, 0x01, 0x00, 0x01, 0x01, 0x20, 0x02, 0x00, 0x00, 0x10, 0x01, 0x00, 0x02, 0x03, 0x04},
     {{0x1001, 1}, {0x2002, 0}, {0x1001, 2}},
     {{0x1001, 1}, {0x1001, 2}}},
    {"three bytes of leftover", {0x00, 0x07, 0x00, 0x01, 0xAA, 0x00, 0x08, 0x00}, {{7, 1}}, {}},
    {"truncated last body",
     {0x10, 0x01, 0x00, 0x01, 0xAA, 0x10, 0x01, 0x00, 0x03, 0xBB, 0xCC},
     {{0x1001, 1}},
     {{0x1001, 1}}},
    {"length past the end", {0x00, 0x05, 0xFF, 0xFF, 0x01, 0x02}, {}, {}},
    {"truncated unwanted field ends the walk",
     {0x20, 0x02, 0x00, 0x09, 0x00, 0x10, 0x01, 0x00, 0x00},
     {},
     {}},
    {"wanted field behind unwanted ones",
     {0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x55, 0x10, 0x01, 0x00, 0x00},
     {{1, 0}, {2, 1}, {0x1001, 0}},
     {{0x1001, 0}}},
};

TEST(FieldSetTest, IteratorsVisitWholeFieldsOnly) {
  for (const WalkCase& c : kWalkCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<char[]> bytes = ExactCopy(c.bytes);
    const char* end = bytes.get() + c.bytes.size();
    EXPECT_EQ(Walk(CFieldTypeIterator(bytes.get(), end)), c.all);
    EXPECT_EQ(Walk(CNamedFieldIterator(bytes.get(), end, &TDisseminationField::m_Describe)),
              c.named);
  }
}

TEST(FieldSetTest, IteratorGivesTheBodyInPlace) {
  Bytes set = {0x00, 0x07, 0x00, 0x02, 0xAA, 0xBB, 0x00, 0x08, 0x00, 0x01, 0xCC};
  std::unique_ptr<char[]> bytes = ExactCopy(set);
  CFieldTypeIterator it(bytes.get(), bytes.get() + set.size());
  // The body pointer points into the buffer just past the 4-byte header; the second field starts
  // at 6 (4 + 2), so its body is at 10.
  EXPECT_EQ(it.GetFieldBody(), bytes.get() + 4);
  it.Next();
  EXPECT_EQ(it.GetFieldBody(), bytes.get() + 10);
  it.Next();
  EXPECT_TRUE(it.IsEnd());
  EXPECT_EQ(it.GetFieldBody(), nullptr);
  it.Next();  // at the end it stays there
  EXPECT_TRUE(it.IsEnd());
}

TEST(FieldSetTest, NullRangeHasNoField) {
  EXPECT_TRUE(CFieldTypeIterator(nullptr, nullptr).IsEnd());
}

TEST(FieldSetTest, RetrieveDecodesAndReturnsTheStreamSize) {
  // Series 1 / number 258, then a short body: series 3 and no number.
  Bytes set = {0x10, 0x01, 0x00, 0x06, 0x00, 0x01, 0x00, 0x00,
               0x01, 0x02, 0x10, 0x01, 0x00, 0x02, 0x00, 0x03};
  std::unique_ptr<char[]> bytes = ExactCopy(set);
  CNamedFieldIterator it(bytes.get(), bytes.get() + set.size(), &TDisseminationField::m_Describe);
  TDisseminationField f = {9, 9};
  // The first body 00 01 / 00 00 01 02 decodes to series 1 and number 0x0102 = 258; Retrieve
  // returns 6, the stream size, not the body length.
  EXPECT_EQ(it.Retrieve(&f), 6);
  EXPECT_EQ(f.SequenceSeries, 1);
  EXPECT_EQ(f.SequenceNo, 258);
  it.Next();
  EXPECT_EQ(it.Retrieve(&f), 6);  // even though the body was shorter
  EXPECT_EQ(f.SequenceSeries, 3);
  EXPECT_EQ(f.SequenceNo, 0);
  it.Next();
  f = {9, 9};
  // Past the last field Retrieve returns 0 and writes nothing, so the nines stay.
  EXPECT_EQ(it.Retrieve(&f), 0);
  EXPECT_EQ(f.SequenceSeries, 9);

  CFieldTypeIterator all(bytes.get(), bytes.get() + set.size());
  // The type iterator takes the descriptor per call; a null descriptor gives 0.
  EXPECT_EQ(all.Retrieve(&TDisseminationField::m_Describe, &f), 6);
  EXPECT_EQ(f.SequenceNo, 258);
  EXPECT_EQ(all.Retrieve(nullptr, &f), 0);
}

// A field set with an empty window behind 4 bytes of head room and `room`
// bytes for fields.
void OpenEmpty(CFieldSet& set, int room) {
  set.ConstructAllocate(room, 4);
  set.AllocateMax();
  set.Truncate(0);
}

TEST(FieldSetTest, AllocFieldWritesHeaderAndKeepsOneByteFree) {
  CFieldSet set;
  OpenEmpty(set, 20);
  char* start = set.Address();

  // The header is written big-endian: 0x1234 becomes 12 34 and length 3 becomes 00 03, so Length
  // grows by 4 + 3 = 7.
  char* body = set.AllocField(0x1234, 3);
  ASSERT_EQ(body, start + 4);
  EXPECT_EQ(Bytes(start, start + 4), (Bytes{0x12, 0x34, 0x00, 0x03}));
  EXPECT_EQ(set.Length(), 7);

  char* bare = set.AllocField(0xFFFE, 0);
  ASSERT_EQ(bare, start + 11);
  EXPECT_EQ(Bytes(start + 7, start + 11), (Bytes{0xFF, 0xFE, 0x00, 0x00}));

  // 9 bytes remain: a field of 4 + 5 would end exactly at the buffer's end.
  EXPECT_EQ(set.AllocField(1, 5), nullptr);
  EXPECT_EQ(set.Length(), 11);
  EXPECT_EQ(set.AllocField(1, 0xFFFF), nullptr);
  // 4 + 4 = 8 of the 9 remaining bytes fits, leaving Length 19 and exactly one byte of tail room.
  EXPECT_NE(set.AllocField(1, 4), nullptr);
  EXPECT_EQ(set.Length(), 19);
  EXPECT_EQ(set.TailRoom(), 1);
}

TEST(FieldSetTest, AllocFieldWithoutRoomIsRefused) {
  CFieldSet none;
  // A default-constructed set has no room, so even a bare 4-byte header is refused.
  EXPECT_EQ(none.AllocField(1, 0), nullptr);
  CFieldSet four;
  OpenEmpty(four, 4);
  EXPECT_EQ(four.AllocField(1, 0), nullptr);  // would end at the buffer's end
  EXPECT_EQ(four.Length(), 0);
}

TEST(FieldSetTest, EncodedFieldsAreFoundByGetSingleField) {
  CFieldSet set;
  OpenEmpty(set, 100);
  TAllTypesField other;
  memset(&other, 0, sizeof(other));
  // A 29-byte field with another id comes first, so GetSingleField has to skip it.
  char* body = set.AllocField(TAllTypesField::m_Describe.GetFieldID(), 29);
  ASSERT_NE(body, nullptr);
  TAllTypesField::m_Describe.StructToStream(&other, body);
  for (int number : {258, 259}) {
    TDisseminationField f = {2, number};
    body = set.AllocField(0x1001, 6);
    ASSERT_NE(body, nullptr);
    TDisseminationField::m_Describe.StructToStream(&f, body);
  }

  TDisseminationField found = {0, 0};
  // Of the two 0x1001 fields the first one is decoded, and the result is the stream size 6.
  EXPECT_EQ(set.GetSingleField(&TDisseminationField::m_Describe, &found), 6);
  EXPECT_EQ(found.SequenceSeries, 2);
  EXPECT_EQ(found.SequenceNo, 258);  // the first one

  TUnknownTypeField untouched = {5, {'a', 'b', 'c', 'd'}, 6};
  // Before and After sit on either side of the array; keeping 5 and 6 shows nothing was written
  // when no field matches.
  EXPECT_EQ(set.GetSingleField(&TUnknownTypeField::m_Describe, &untouched), 0);
  EXPECT_EQ(untouched.Before, 5);
  EXPECT_EQ(untouched.After, 6);

  CFieldSet empty;
  EXPECT_EQ(empty.GetSingleField(&TDisseminationField::m_Describe, &found), 0);
}

}  // namespace
