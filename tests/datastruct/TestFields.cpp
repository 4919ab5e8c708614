/*
 * Defines the description objects of the test structures. Each static CFieldDescribe gets a field
 * id, the structure's size, two names and a function that lists the members, or nullptr for the
 * structure with none. Each listing function adds its members in declaration order, giving each a
 * type code, an offset taken with offsetof, a byte size and a name, so the padding bytes between
 * members belong to no member.
 */
#include "TestFields.h"

#include <cstddef>

namespace {

void DescribeAllTypes() {
  CFieldDescribe& d = TAllTypesField::m_Describe;
  d.AddMember(MEMBER_TYPE_CHAR, offsetof(TAllTypesField, Flag), 1, "Flag");
  d.AddMember(MEMBER_TYPE_SHORT, offsetof(TAllTypesField, Series), 2, "Series");
  d.AddMember(MEMBER_TYPE_INT, offsetof(TAllTypesField, Number), 4, "Number");
  // Name is added as a single character member of 7 bytes, its whole array, not as 7 one-byte
  // members.
  d.AddMember(MEMBER_TYPE_CHAR, offsetof(TAllTypesField, Name), 7, "Name");
  d.AddMember(MEMBER_TYPE_FLOAT, offsetof(TAllTypesField, Ratio), 4, "Ratio");
  d.AddMember(MEMBER_TYPE_DOUBLE, offsetof(TAllTypesField, Price), 8, "Price");
  // Tail's 3 bytes close the stream: 26 + 3 = 29 bytes, against 40 bytes of structure.
  d.AddMember(MEMBER_TYPE_CHAR, offsetof(TAllTypesField, Tail), 3, "Tail");
}

void DescribeDissemination() {
  CFieldDescribe& d = TDisseminationField::m_Describe;
  d.AddMember(MEMBER_TYPE_SHORT, offsetof(TDisseminationField, SequenceSeries), 2,
              "SequenceSeries");
  d.AddMember(MEMBER_TYPE_INT, offsetof(TDisseminationField, SequenceNo), 4, "SequenceNo");
}

void DescribeUnknownType() {
  CFieldDescribe& d = TUnknownTypeField::m_Describe;
  d.AddMember(MEMBER_TYPE_INT, offsetof(TUnknownTypeField, Before), 4, "Before");
  // Type code 9 is passed as a bare number, unlike the named MEMBER_TYPE constants that Before and
  // After get on either side of it.
  d.AddMember(9, offsetof(TUnknownTypeField, Skipped), 4, "Skipped");
  d.AddMember(MEMBER_TYPE_INT, offsetof(TUnknownTypeField, After), 4, "After");
}

}  // namespace

CFieldDescribe TAllTypesField::m_Describe(0x2101, sizeof(TAllTypesField), "TAllTypesField",
                                          "every type", DescribeAllTypes);
CFieldDescribe TDisseminationField::m_Describe(0x1001, sizeof(TDisseminationField),
                                               "CQDXDisseminationField", "dissemination",
                                               DescribeDissemination);
CFieldDescribe TUnknownTypeField::m_Describe(0x2102, sizeof(TUnknownTypeField), "TUnknownTypeField",
                                             "unknown type", DescribeUnknownType);
// nullptr as the member-listing function: TEmptyField keeps its 4-byte size but gets no members.
CFieldDescribe TEmptyField::m_Describe(0x2103, sizeof(TEmptyField), "TEmptyField", "empty",
                                       nullptr);
