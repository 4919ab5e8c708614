// Described structures shared by the field description and field set tests.
#ifndef QDXC_TESTS_DATASTRUCT_TESTFIELDS_H
#define QDXC_TESTS_DATASTRUCT_TESTFIELDS_H

#include "datastruct/FieldDescribe.h"

// Every member type, with padding after Flag, after Tail and at the end.
// Stream: Flag 0, Series 1, Number 3, Name 7, Ratio 14, Price 18, Tail 26;
// 29 bytes. Structure: 0, 2, 4, 8, 16, 24, 32; 40 bytes.
struct TAllTypesField {
  char Flag;
  short Series;
  int Number;
  char Name[7];
  float Ratio;
  double Price;
  char Tail[3];
  static CFieldDescribe m_Describe;
};

// The dissemination field: series 1 and number 258 travel as 00 01 00 00 01 02.
struct TDisseminationField {
  short SequenceSeries;
  int SequenceNo;
  static CFieldDescribe m_Describe;
};

// A member of an unknown type code (9) between two known ones.
struct TUnknownTypeField {
  int Before;
  char Skipped[4];
  int After;
  static CFieldDescribe m_Describe;
};

// No members at all.
struct TEmptyField {
  char Unused[4];
  static CFieldDescribe m_Describe;
};

#endif
