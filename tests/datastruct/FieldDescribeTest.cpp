/*
 * Checks CFieldDescribe, which records a field structure's members (type, structure offset, size,
 * name) and converts between the structure and a packed stream with the most significant byte
 * first. The test structures and their static m_Describe come from TestFields.h. Tests cover
 * running offsets, exact stream bytes, decoding of short streams, skipped unknown types, members
 * sharing bytes, FIELD_DEBUG lines, cutting of long texts, the member limit, and the design stops
 * for impossible members, which run in child processes.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "TestFields.h"
#include "datastruct/FieldDescribe.h"
#include "support/CaptureLogger.h"
#include "support/ChildProcess.h"
#include "support/SourceLine.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// The stream of SampleAllTypes(), written from the layout by hand.
const Bytes kAllTypesStream = {
    0x41,                                            // Flag 'A'
    0x01, 0x02,                                      // Series 258
    0xFF, 0xFF, 0xFF, 0xFE,                          // Number -2
    0x61, 0x62, 0x00, 0x78, 0x79, 0x7A, 0x00,        // Name "ab\0xyz\0"
    0x3F, 0xC0, 0x00, 0x00,                          // Ratio 1.5f
    0xC0, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // Price -2.5
    0x68, 0x69, 0x00,                                // Tail "hi"
};

// Padding bytes hold 0xCC so that tests can see whether they were touched.
TAllTypesField SampleAllTypes() {
  TAllTypesField f;
  // Filling first gives padding a known value, so whole-structure memcmp results mean something.
  memset(&f, 0xCC, sizeof(f));
  f.Flag = 'A';
  f.Series = 258;
  f.Number = -2;
  // Seven bytes: the embedded NUL and the final NUL are both part of Name.
  memcpy(f.Name, "ab\0xyz", 7);
  f.Ratio = 1.5f;
  f.Price = -2.5;
  memcpy(f.Tail, "hi", 3);
  return f;
}

// Heap copy of exactly the given bytes, so ASan sees any read beyond them.
std::unique_ptr<char[]> ExactCopy(const Bytes& bytes, size_t length) {
  // No terminator is added: exactly length bytes are owned, and length 0 still allocates an empty
  // array.
  std::unique_ptr<char[]> copy(new char[length]);
  if (length > 0) memcpy(copy.get(), bytes.data(), length);
  return copy;
}

TEST(FieldDescribeTest, DescriptionHoldsRunningOffsets) {
  const CFieldDescribe& d = TAllTypesField::m_Describe;
  EXPECT_EQ(d.GetFieldID(), 0x2101);
  EXPECT_STREQ(d.GetClassName(), "TAllTypesField");
  EXPECT_STREQ(d.GetComment(), "every type");
  EXPECT_EQ(d.GetStructSize(), 40);
  EXPECT_EQ(d.GetStreamSize(), 29);
  ASSERT_EQ(d.GetMemberCount(), 7);
  // Stream offsets are running sums of member sizes, ending at 26 + 3 = 29. Structure offsets
  // follow alignment, with padding, for a 40-byte structure.
  const int streamOffsets[] = {0, 1, 3, 7, 14, 18, 26};
  const int structOffsets[] = {0, 2, 4, 8, 16, 24, 32};
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(d.GetMember(i).m_nStreamOffset, streamOffsets[i]) << i;
    EXPECT_EQ(d.GetMember(i).m_nStructOffset, structOffsets[i]) << i;
  }
  EXPECT_STREQ(d.GetMember(6).m_szName, "Tail");
}

TEST(FieldDescribeTest, StructToStreamWritesExactBytes) {
  TAllTypesField f = SampleAllTypes();
  // Prefilled with 0x55 so any byte the conversion skips shows up.
  Bytes stream(29, 0x55);
  TAllTypesField::m_Describe.StructToStream(&f, stream.data());
  EXPECT_EQ(stream, kAllTypesStream);
}

TEST(FieldDescribeTest, DisseminationExample) {
  TDisseminationField f = {1, 258};
  Bytes stream(6);
  TDisseminationField::m_Describe.StructToStream(&f, stream.data());
  // The 2-byte series 1 gives 00 01, and the 4-byte number 258 gives 00 00 01 02.
  EXPECT_EQ(stream, (Bytes{0x00, 0x01, 0x00, 0x00, 0x01, 0x02}));

  TDisseminationField back = {7, 7};
  std::unique_ptr<char[]> exact = ExactCopy(stream, 6);
  TDisseminationField::m_Describe.StreamToStruct(&back, exact.get(), 6);
  EXPECT_EQ(back.SequenceSeries, 1);
  EXPECT_EQ(back.SequenceNo, 258);
}

struct TruncationCase {
  int streamLength;
  size_t zeroFrom;  // struct offset from which the structure is zero
};

// Members are decoded while each one fits wholly within the length. From the first one that does
// not, the rest of the structure, padding included, is zeroed. Length 5 covers Flag (1 byte) and
// Series (2 bytes) but only 2 of Number's 4, so bytes from Number's offset 4 onward become zero.
// The padding byte at offset 1 keeps 0xCC.
TEST(FieldDescribeTest, StreamToStructZeroesFromTheFirstMissingMember) {
  const size_t kNone = sizeof(TAllTypesField);
  const TruncationCase cases[] = {
      {0, 0},                                 // nothing: all zero
      {-5, 0},                                // a negative length is no stream
      {3, offsetof(TAllTypesField, Number)},  // ends exactly behind Series
      {5, offsetof(TAllTypesField, Number)},  // ends inside Number
      {14, offsetof(TAllTypesField, Ratio)},  // ends behind Name
      {25, offsetof(TAllTypesField, Price)},  // inside Price
      {28, offsetof(TAllTypesField, Tail)},   // one byte short
      {29, kNone},                            // complete: padding kept
      {40, kNone},                            // longer: surplus ignored
  };
  Bytes longStream = kAllTypesStream;
  longStream.resize(40, 0xEE);
  for (const TruncationCase& c : cases) {
    SCOPED_TRACE("stream length " + std::to_string(c.streamLength));
    // A negative length allocates nothing but is passed on unchanged.
    size_t length = c.streamLength < 0 ? 0 : static_cast<size_t>(c.streamLength);
    std::unique_ptr<char[]> stream = ExactCopy(longStream, length);
    TAllTypesField target;
    memset(&target, 0xCC, sizeof(target));
    TAllTypesField::m_Describe.StreamToStruct(&target, stream.get(), c.streamLength);

    TAllTypesField expected = SampleAllTypes();
    // Expected result: the full sample with every byte from zeroFrom onward cleared.
    memset(reinterpret_cast<char*>(&expected) + c.zeroFrom, 0, sizeof(expected) - c.zeroFrom);
    EXPECT_EQ(memcmp(&target, &expected, sizeof(target)), 0);
  }
}

TEST(FieldDescribeTest, RoundTripKeepsEveryByteOfCharacterArrays) {
  TAllTypesField source = SampleAllTypes();
  Bytes stream(29);
  TAllTypesField::m_Describe.StructToStream(&source, stream.data());
  TAllTypesField target;
  memset(&target, 0xAB, sizeof(target));
  TAllTypesField::m_Describe.StreamToStruct(&target, stream.data(), 29);
  EXPECT_EQ(memcmp(target.Name, "ab\0xyz", 7), 0);
  EXPECT_EQ(target.Flag, 'A');
  EXPECT_EQ(target.Series, 258);
  EXPECT_EQ(target.Number, -2);
  EXPECT_EQ(target.Ratio, 1.5f);
  EXPECT_EQ(target.Price, -2.5);
  EXPECT_EQ(memcmp(target.Tail, "hi", 3), 0);
  // Byte 1 is the padding between Flag and Series; decoding leaves it as it was.
  EXPECT_EQ(reinterpret_cast<unsigned char*>(&target)[1], 0xAB);  // padding kept
}

TEST(FieldDescribeTest, UnknownTypesAreSkipped) {
  TUnknownTypeField f = {0x01020304, {'a', 'b', 'c', 'd'}, 0x0A0B0C0D};
  Bytes stream(12, 0x77);
  TUnknownTypeField::m_Describe.StructToStream(&f, stream.data());
  // The member with a type the converter does not know leaves its 4 stream bytes at 0x77 and, on
  // decoding, its structure bytes as they were; offsets still move past it.
  EXPECT_EQ(stream, (Bytes{1, 2, 3, 4, 0x77, 0x77, 0x77, 0x77, 0x0A, 0x0B, 0x0C, 0x0D}));

  TUnknownTypeField back = {0, {'w', 'x', 'y', 'z'}, 0};
  TUnknownTypeField::m_Describe.StreamToStruct(&back, stream.data(), 12);
  EXPECT_EQ(back.Before, 0x01020304);
  EXPECT_EQ(memcmp(back.Skipped, "wxyz", 4), 0);
  EXPECT_EQ(back.After, 0x0A0B0C0D);
}

// Two members over the same structure bytes: decoding follows record order,
// so the later member's bytes win, as member by member.
TEST(FieldDescribeTest, MembersSharingBytesDecodeInRecordOrder) {
  // Expected bytes assume a little-endian host. Decoding writes Number, then Text over it, then
  // After at offset 4, so "abcd" remains. Encoding reads those same bytes as Number (d c b a), as
  // Text (a b c d) and then After.
  CFieldDescribe d(0x0998, 8, "TShared", "", nullptr);
  d.AddMember(MEMBER_TYPE_INT, 0, 4, "Number");
  d.AddMember(MEMBER_TYPE_CHAR, 0, 4, "Text");
  d.AddMember(MEMBER_TYPE_INT, 4, 4, "After");
  const Bytes stream = {0x01, 0x02, 0x03, 0x04, 'a', 'b', 'c', 'd', 0x00, 0x00, 0x00, 0x07};
  unsigned char record[8];
  memset(record, 0xEE, sizeof record);
  d.StreamToStruct(record, stream.data(), static_cast<int>(stream.size()));
  EXPECT_EQ(Bytes(record, record + 8), (Bytes{'a', 'b', 'c', 'd', 0x07, 0x00, 0x00, 0x00}));
  Bytes back(12, 0);
  d.StructToStream(record, back.data());
  EXPECT_EQ(back, (Bytes{'d', 'c', 'b', 'a', 'a', 'b', 'c', 'd', 0x00, 0x00, 0x00, 0x07}));
}

TEST(FieldDescribeTest, NoMembersConvertNothing) {
  const CFieldDescribe& d = TEmptyField::m_Describe;
  EXPECT_EQ(d.GetStreamSize(), 0);
  TEmptyField f = {{1, 2, 3, 4}};
  char stream[4] = {9, 9, 9, 9};
  // With no members, neither direction touches the structure or the stream.
  d.StreamToStruct(&f, stream, 0);
  d.StructToStream(&f, stream);
  EXPECT_EQ(memcmp(f.Unused, "\1\2\3\4", 4), 0);
  EXPECT_EQ(memcmp(stream, "\11\11\11\11", 4), 0);
}

TEST(FieldDescribeTest, ChangeEndianCopies) {
  const char src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  char dst[8] = {};
  // Each copy reverses the first 2, 4 or 8 source bytes.
  ChangeEndianCopy2(dst, src);
  EXPECT_EQ(memcmp(dst, "\2\1", 2), 0);
  ChangeEndianCopy4(dst, src);
  EXPECT_EQ(memcmp(dst, "\4\3\2\1", 4), 0);
  ChangeEndianCopy8(dst, src);
  EXPECT_EQ(memcmp(dst, "\10\7\6\5\4\3\2\1", 8), 0);
}

std::vector<std::string> DumpTexts(const void* data, const CFieldDescribe* d) {
  CCaptureLogger logger;
  // FIELD_DEBUG writes every piece as its own level-7 entry, so a member's name and its value
  // arrive as two texts.
  FIELD_DEBUG(data, d, &logger);
  std::vector<std::string> texts;
  for (const CCaptureLogger::TEntry& e : logger.m_entries) {
    EXPECT_EQ(e.level, 7);
    texts.push_back(e.text);
  }
  return texts;
}

TEST(FieldDescribeTest, FieldDebugWritesExactLines) {
  TAllTypesField f = SampleAllTypes();
  // The bracketed number after a name shows the member's type. A char array is printed up to its
  // first NUL, so Name shows "ab". Floating values use six decimals.
  const std::vector<std::string> expected = {
      "\tFIELD [TAllTypesField] START\n",
      "\t\t\t[Flag][0]",
      "[65]\n",
      "\t\t\t[Series][1]",
      "[258]\n",
      "\t\t\t[Number][2]",
      "[-2]\n",
      "\t\t\t[Name][0]",
      "[ab]\n",
      "\t\t\t[Ratio][3]",
      "[1.500000]\n",
      "\t\t\t[Price][4]",
      "[-2.500000]\n",
      "\t\t\t[Tail][0]",
      "[hi]\n",
      "\tFIELD [TAllTypesField] END\n",
  };
  EXPECT_EQ(DumpTexts(&f, &TAllTypesField::m_Describe), expected);
}

// A char prints as an unsigned byte (233), a short as unsigned 16 bits (65535), and a name with no
// NUL only up to its 7 bytes. DBL_MAX prints as empty brackets.
TEST(FieldDescribeTest, FieldDebugValueEdges) {
  TAllTypesField f = SampleAllTypes();
  f.Flag = static_cast<char>(0xE9);  // unsigned byte
  f.Series = -1;                     // unsigned 16-bit
  memcpy(f.Name, "abcdefg", 7);      // no NUL: at most the declared size
  f.Price = DBL_MAX;                 // the empty number
  std::vector<std::string> texts = DumpTexts(&f, &TAllTypesField::m_Describe);
  ASSERT_EQ(texts.size(), 16u);
  EXPECT_EQ(texts[2], "[233]\n");
  EXPECT_EQ(texts[4], "[65535]\n");
  EXPECT_EQ(texts[8], "[abcdefg]\n");
  EXPECT_EQ(texts[12], "[]\n");
}

TEST(FieldDescribeTest, FieldDebugGivesUnknownTypesTheirNameOnly) {
  TUnknownTypeField f = {1, {'a', 'b', 'c', 'd'}, 2};
  // A member of unknown type gets its name line and no value line.
  const std::vector<std::string> expected = {
      "\tFIELD [TUnknownTypeField] START\n",
      "\t\t\t[Before][2]",
      "[1]\n",
      "\t\t\t[Skipped][9]",
      "\t\t\t[After][2]",
      "[2]\n",
      "\tFIELD [TUnknownTypeField] END\n",
  };
  EXPECT_EQ(DumpTexts(&f, &TUnknownTypeField::m_Describe), expected);
}

// A description under construction in static storage: its describing
// function reaches it through Building(), as a field class's describing
// function reaches the class's static m_Describe.
alignas(CFieldDescribe) unsigned char g_storage[sizeof(CFieldDescribe)];
CFieldDescribe* Building() { return reinterpret_cast<CFieldDescribe*>(g_storage); }

CFieldDescribe* Build(int structSize, const char* name, CFieldDescribe::TDescribeFunc describe) {
  // The name serves as both class name and comment.
  return new (g_storage) CFieldDescribe(7, structSize, name, name, describe);
}

TEST(FieldDescribeTest, LongTextsAreCutToTheirArrays) {
  static const std::string longName(150, 'n');
  static const std::string memberName(80, 'm');
  CFieldDescribe* d = Build(8, longName.c_str(), [] {
    Building()->AddMember(MEMBER_TYPE_INT, 0, 4, memberName.c_str());
  });
  // Texts are cut to 99 characters for the class name, 101 for the comment and 59 for the member
  // name.
  EXPECT_EQ(std::string(d->GetClassName()), longName.substr(0, 99));
  EXPECT_EQ(std::string(d->GetComment()), longName.substr(0, 101));
  EXPECT_EQ(std::string(d->GetMember(0).m_szName), memberName.substr(0, 59));
  d->~CFieldDescribe();
}

TEST(FieldDescribeTest, OneHundredMembersFit) {
  CFieldDescribe* d = Build(100, "Wide", [] {
    // 100 one-byte members at offsets 0..99 exactly fill the structure and give a 100-byte stream.
    for (int i = 0; i < 100; i++) Building()->AddMember(MEMBER_TYPE_CHAR, i, 1, "c");
  });
  EXPECT_EQ(d->GetMemberCount(), 100);
  EXPECT_EQ(d->GetStreamSize(), 100);
  d->~CFieldDescribe();
}

struct BadMemberCase {
  const char* name;
  const char* message;
  void (*describe)();
};

TEST(FieldDescribeTest, ImpossibleMembersStop) {
  // The 101st member exceeds the limit. 6 + 3 = 9 bytes overrun the 8-byte structure, and so do a
  // negative offset or size. A double cannot be 4 bytes.
  const BadMemberCase cases[] = {
      {"101st member", "too many members in a field description",
       [] {
         for (int i = 0; i < 101; i++) Building()->AddMember(MEMBER_TYPE_CHAR, 0, 1, "c");
       }},
      {"beyond the structure", "member outside its field structure",
       [] { Building()->AddMember(MEMBER_TYPE_CHAR, 6, 3, "c"); }},
      {"negative offset", "member outside its field structure",
       [] { Building()->AddMember(MEMBER_TYPE_CHAR, -1, 1, "c"); }},
      {"negative size", "member outside its field structure",
       [] { Building()->AddMember(MEMBER_TYPE_CHAR, 0, -1, "c"); }},
      {"double of 4 bytes", "member size does not fit its type",
       [] { Building()->AddMember(MEMBER_TYPE_DOUBLE, 0, 4, "d"); }},
  };
  for (const BadMemberCase& c : cases) {
    SCOPED_TRACE(c.name);
    ChildResult r = RunInChild([&] { Build(8, "Bad", c.describe); });
    // The line is found by the start of the stop call with its message; the three "outside" cases
    // share one line.
    int line = SourceLineOf("src/datastruct/FieldDescribe.cpp",
                            std::string("QDXC_DESIGN_ERROR(\"") + c.message);
    EXPECT_TRUE(r.signaled);
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_EQ(r.out, std::string("DesignError:") + c.message + " in line " + std::to_string(line) +
                         " of file src/datastruct/FieldDescribe.cpp\n");
  }
}

}  // namespace
