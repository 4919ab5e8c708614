// A described structure for the fuzzers: every member type, with padding,
// and one unknown type code. Each fuzzer includes this once.
#ifndef QDXC_FUZZ_SUPPORT_FUZZFIELD_H
#define QDXC_FUZZ_SUPPORT_FUZZFIELD_H

#include <cstddef>

#include "datastruct/FieldDescribe.h"

// Members sit at natural alignment, so on the usual ABIs the compiler pads after Flag, after Name
// and after Ratio before the 8-aligned Price, and pads the end to a multiple of 8.
struct TFuzzField {
  char Flag;
  short Series;
  int Number;
  char Name[13];
  float Ratio;
  double Price;
  char Skipped[2];
  char Tail[5];
  // Defined inline below, so every translation unit that includes this header shares one describe
  // object.
  static CFieldDescribe m_Describe;
};

// Offsets come from offsetof, so each member's entry follows whatever padding the compiler chose;
// the sizes are those of the declarations (Name 13, Tail 5).
inline void DescribeFuzzField() {
  CFieldDescribe& d = TFuzzField::m_Describe;
  d.AddMember(MEMBER_TYPE_CHAR, offsetof(TFuzzField, Flag), 1, "Flag");
  d.AddMember(MEMBER_TYPE_SHORT, offsetof(TFuzzField, Series), 2, "Series");
  d.AddMember(MEMBER_TYPE_INT, offsetof(TFuzzField, Number), 4, "Number");
  d.AddMember(MEMBER_TYPE_CHAR, offsetof(TFuzzField, Name), 13, "Name");
  d.AddMember(MEMBER_TYPE_FLOAT, offsetof(TFuzzField, Ratio), 4, "Ratio");
  d.AddMember(MEMBER_TYPE_DOUBLE, offsetof(TFuzzField, Price), 8, "Price");
  // Skipped alone is given a raw type code instead of a MEMBER_TYPE name.
  d.AddMember(7, offsetof(TFuzzField, Skipped), 2, "Skipped");
  d.AddMember(MEMBER_TYPE_CHAR, offsetof(TFuzzField, Tail), 5, "Tail");
}

// DescribeFuzzField is handed to the constructor to fill in the member list.
inline CFieldDescribe TFuzzField::m_Describe(0x0102, sizeof(TFuzzField), "TFuzzField", "fuzz",
                                             DescribeFuzzField);

#endif
