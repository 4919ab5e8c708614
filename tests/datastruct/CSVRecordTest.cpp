/*
 * Tests a record that splits a header line and a content line into tokens and looks values up by
 * column name, as text, 32-bit integers or doubles. Analysis parses both lines, while
 * AnalysisFieldName and AnalysisFieldContent replace one side alone, and SetSeparator set
 * beforehand applies to both. The tests cover empty and absent values, token errors that cut a
 * line short, and a 4,096-byte content store that bounds the cell text. They also cover
 * TransToStruct, which walks a struct's description table and fills each member from the column of
 * the same name.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>

#include "TestFields.h"
#include "datastruct/CSVRecord.h"

namespace {

TEST(CSVRecordTest, ValuesByColumnName) {
  CCSVRecord record;
  // The integer read of " 42x" skips the space and stops at the x, giving 42; the trailing comma
  // makes Note present but empty.
  EXPECT_TRUE(record.Analysis("Name,Count,Price,Note", "abc, 42x,1.5,"));
  EXPECT_STREQ(record.GetFieldAsString("Name"), "abc");
  EXPECT_EQ(record.GetFieldAsInt("Count"), 42);
  EXPECT_DOUBLE_EQ(record.GetFieldAsDouble("Price"), 1.5);
  EXPECT_STREQ(record.GetFieldAsString("Note"), "");
  EXPECT_EQ(record.GetFieldAsDouble("Note"), DBL_MAX);  // empty
  EXPECT_EQ(record.GetFieldAsString("name"), nullptr);   // names are case-sensitive
  // A column not in the header reads as 0 as an integer but as DBL_MAX as a double, the same
  // double an empty cell gives.
  EXPECT_EQ(record.GetFieldAsInt("Missing"), 0);
  EXPECT_EQ(record.GetFieldAsDouble("Missing"), DBL_MAX);
  EXPECT_EQ(record.GetFieldCount(), 4);
}

TEST(CSVRecordTest, IntegersAreCutToTheirLow32Bits) {
  CCSVRecord record;
  record.Analysis("a,b,c", "4294967297,-5,abc");
  // 4294967297 is 2^32 + 1, so its low 32 bits leave 1; text with no leading digits reads as 0.
  EXPECT_EQ(record.GetFieldAsInt("a"), 1);
  EXPECT_EQ(record.GetFieldAsInt("b"), -5);
  EXPECT_EQ(record.GetFieldAsInt("c"), 0);
}

TEST(CSVRecordTest, AShortContentLineLeavesEmptyValues) {
  CCSVRecord record;
  // Only column a gets a token, so b and c are present with empty text, unlike the nullptr that a
  // token error leaves.
  record.Analysis("a,b,c", "1");
  EXPECT_STREQ(record.GetFieldAsString("b"), "");
  EXPECT_EQ(record.GetFieldAsInt("c"), 0);
  EXPECT_EQ(record.GetFieldAsDouble("c"), DBL_MAX);
}

TEST(CSVRecordTest, ATokenErrorLeavesTheRestAbsent) {
  CCSVRecord record;
  // The quoted "2" followed by x is a token error, so parsing stops there: a keeps its value and
  // every later column reads as nullptr.
  record.Analysis("a,b,c", "1,\"2\"x,3");
  EXPECT_STREQ(record.GetFieldAsString("a"), "1");
  EXPECT_EQ(record.GetFieldAsString("b"), nullptr);
  EXPECT_EQ(record.GetFieldAsString("c"), nullptr);
  // The unclosed quote of the second name ends the header, so only a is counted.
  record.AnalysisFieldName("a,\"b");  // the header stops at its error too
  EXPECT_EQ(record.GetFieldCount(), 1);
}

TEST(CSVRecordTest, ALaterColumnOfTheSameNameWins) {
  CCSVRecord record;
  // Both a columns are stored, and lookup by name yields the later one's value, 3.
  record.Analysis("a,b,a", "1,2,3");
  EXPECT_STREQ(record.GetFieldAsString("a"), "3");
}

TEST(CSVRecordTest, ASeparatorAppliesToBothLines) {
  CCSVRecord record;
  record.SetSeparator(';');
  // With ; as separator the comma is plain text in both lines, so the columns are a and "b,c" and
  // the values are "1,5" and 2.
  record.Analysis("a;b,c", "1,5;2");
  EXPECT_STREQ(record.GetFieldAsString("a"), "1,5");
  EXPECT_STREQ(record.GetFieldAsString("b,c"), "2");
}

TEST(CSVRecordTest, ANewContentLineReplacesTheValues) {
  CCSVRecord record;
  record.Analysis("a,b", "1,2");
  // The unclosed quote fails the first token, so this content line leaves no value at all while
  // the header stays, as the later 7,8 line shows.
  record.AnalysisFieldContent("\"x");
  EXPECT_EQ(record.GetFieldAsString("a"), nullptr);
  EXPECT_EQ(record.GetFieldAsString("b"), nullptr);
  record.AnalysisFieldContent("7,8");
  EXPECT_STREQ(record.GetFieldAsString("b"), "8");
}

TEST(CSVRecordTest, ACellBeyondTheStoreEndsTheLineThere) {
  CCSVRecord record;
  // 4,096 bytes: "a" NUL, then a token of 4,093 characters and its NUL.
  std::string fits(4093, 'v');
  // The cells take 2 + 4,094 bytes with their NULs and fill the 4,096-byte store exactly, so c,
  // needing 2 more, is absent while a and b remain.
  record.Analysis("a,b,c", ("1," + fits + ",3").c_str());
  EXPECT_STREQ(record.GetFieldAsString("a"), "1");
  EXPECT_EQ(record.GetFieldAsString("b"), fits);
  EXPECT_EQ(record.GetFieldAsString("c"), nullptr);  // no room left

  std::string tooLong(4095, 'v');
  // 4,095 characters plus their NUL need 4,096 bytes, more than the 4,094 left after a, so b fails
  // and the line ends there.
  record.Analysis("a,b,c", ("1," + tooLong + ",3").c_str());
  EXPECT_STREQ(record.GetFieldAsString("a"), "1");
  EXPECT_EQ(record.GetFieldAsString("b"), nullptr);
  EXPECT_EQ(record.GetFieldAsString("c"), nullptr);

  std::string longName(5000, 'n');
  // Names are bounded alike: the 5,000-character name does not fit, so only a is counted.
  record.AnalysisFieldName(("a," + longName + ",c").c_str());
  EXPECT_EQ(record.GetFieldCount(), 1);
}

TEST(CSVRecordTest, AppendTokensGoBehindEachOther) {
  CCSVRecord record;
  // Tokens are copied one after another with their NULs, so "ab" takes three bytes and the next
  // token starts at first + 3.
  const char* first = record.AppendNameToken("ab");
  const char* second = record.AppendNameToken("c");
  EXPECT_EQ(second, first + 3);
  EXPECT_STREQ(second, "c");
  // On an empty content store, 4,096 characters plus a NUL overflow it and give nullptr, while
  // 4,095 plus a NUL fill it exactly.
  EXPECT_EQ(record.AppendContentToken(std::string(4096, 'x').c_str()), nullptr);
  EXPECT_NE(record.AppendContentToken(std::string(4095, 'x').c_str()), nullptr);
}

TEST(CSVRecordTest, TransToStructFillsEveryMemberType) {
  CCSVRecord record;
  // Extra matches no member and is ignored; Series gets 65537, whose low 16 bits are 1; Name keeps
  // 6 of its 10 characters and a NUL; Tail's trailing spaces end up as NULs.
  record.Analysis("Flag,Series,Number,Name,Ratio,Price,Tail,Extra",
                  "Yes,65537,-12,abcdefghij,0.5,2.25,a  ,x");
  TAllTypesField field;
  // 0x5A in every byte shows which members TransToStruct wrote and which it left as they were.
  memset(&field, 0x5A, sizeof field);
  EXPECT_TRUE(record.TransToStruct(&TAllTypesField::m_Describe, reinterpret_cast<char*>(&field)));
  EXPECT_EQ(field.Flag, 'Y');
  EXPECT_EQ(field.Series, 1);  // cut to 16 bits
  EXPECT_EQ(field.Number, -12);
  EXPECT_EQ(std::string(field.Name, sizeof field.Name), std::string("abcdef\0", 7));
  EXPECT_FLOAT_EQ(field.Ratio, 0.5f);
  EXPECT_DOUBLE_EQ(field.Price, 2.25);
  EXPECT_EQ(std::string(field.Tail, sizeof field.Tail), std::string("a\0\0", 3));
}

TEST(CSVRecordTest, EmptyValuesMarkEmptyNumbersAndTexts) {
  CCSVRecord record;
  // Three spaces leave Name all NULs; empty numeric cells give 0 for integers and the largest
  // value for floating types.
  record.Analysis("Flag,Series,Number,Name,Ratio,Price,Tail", ",,,   ,,,");
  TAllTypesField field;
  memset(&field, 0x5A, sizeof field);
  EXPECT_TRUE(record.TransToStruct(&TAllTypesField::m_Describe, reinterpret_cast<char*>(&field)));
  EXPECT_EQ(field.Flag, '\0');
  EXPECT_EQ(field.Series, 0);
  EXPECT_EQ(field.Number, 0);
  EXPECT_EQ(std::string(field.Name, sizeof field.Name), std::string(7, '\0'));
  EXPECT_EQ(field.Ratio, FLT_MAX);  // the largest double, kept finite as a float
  EXPECT_EQ(field.Price, DBL_MAX);
}

TEST(CSVRecordTest, AMissingColumnFailsOrIsZeroed) {
  CCSVRecord record;
  record.Analysis("Flag,Series,Name,Ratio,Price,Tail", "F,3,n,1,2,t");
  TAllTypesField field;
  memset(&field, 0x5A, sizeof field);
  // TransToStruct returns false at the first member whose column is absent, so members listed
  // after Number keep the fill.
  EXPECT_FALSE(record.TransToStruct(&TAllTypesField::m_Describe, reinterpret_cast<char*>(&field)));
  EXPECT_EQ(field.Flag, 'F');  // written before the missing Number
  EXPECT_EQ(field.Series, 3);
  EXPECT_EQ(field.Number, 0x5A5A5A5A);
  EXPECT_EQ(field.Name[0], 0x5A);

  memset(&field, 0x5A, sizeof field);
  // TransToStructWithNoCheck zeroes the absent member and carries on, so Name and Tail still get
  // their values and it returns true.
  EXPECT_TRUE(record.TransToStructWithNoCheck(&TAllTypesField::m_Describe,
                                              reinterpret_cast<char*>(&field)));
  EXPECT_EQ(field.Number, 0);
  EXPECT_STREQ(field.Name, "n");
  EXPECT_EQ(field.Tail[0], 't');
}

TEST(CSVRecordTest, MembersOfOtherTypesAreLeftAlone) {
  CCSVRecord record;
  record.Analysis("Before,Skipped,After", "1,zzzz,2");
  TUnknownTypeField field;
  memset(&field, 0x5A, sizeof field);
  // Skipped's member type is not one TransToStruct converts, so its bytes keep the fill while the
  // members on either side are filled from their columns.
  EXPECT_TRUE(record.TransToStruct(&TUnknownTypeField::m_Describe, reinterpret_cast<char*>(&field)));
  EXPECT_EQ(field.Before, 1);
  EXPECT_EQ(field.Skipped[0], 0x5A);
  EXPECT_EQ(field.After, 2);
}

}  // namespace
