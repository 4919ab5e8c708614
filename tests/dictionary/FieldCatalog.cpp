/*
 * Builds the catalogue that the descriptor tests read by expanding two X-macro files. The member
 * tables become one list per stem, holding each member's name, type code and size. The registry
 * becomes one row per class, joining the registry's stated numbers, the class's live description
 * and its sizeof with that list. FieldCatalog builds the rows once and returns the same vector
 * afterwards. FieldRow searches that vector by stem.
 */
#include "FieldCatalog.h"

#include <map>
#include <stdexcept>

#include "dictionary/QdxData.h"

namespace {

// Each listed member expands to a braced entry followed by a comma, so the members of one class
// form a single initializer list.
#define QDXC_LISTED_CHAR(Name) {#Name, MEMBER_TYPE_CHAR, 1},
#define QDXC_LISTED_CHARS(Name, N) {#Name, MEMBER_TYPE_CHAR, N},
#define QDXC_LISTED_SHORT(Name) {#Name, MEMBER_TYPE_SHORT, 2},
#define QDXC_LISTED_INT(Name) {#Name, MEMBER_TYPE_INT, 4},
#define QDXC_LISTED_DOUBLE(Name) {#Name, MEMBER_TYPE_DOUBLE, 8},

std::map<std::string, std::vector<TListedMember>> MemberLists() {
  std::map<std::string, std::vector<TListedMember>> lists;
#define QDXC_MEMBER_SET QDXC_LISTED
// The plain and _SELF forms record a class in the same way, so the member lists do not tell them
// apart.
#define QDXC_EACH_FIELD(Stem, Members) lists[#Stem] = {Members};
#define QDXC_EACH_FIELD_SELF(Stem, Members) lists[#Stem] = {Members};
#include "dictionary/FieldTables.inc"
#undef QDXC_MEMBER_SET
#undef QDXC_EACH_FIELD
#undef QDXC_EACH_FIELD_SELF
  return lists;
}

std::vector<TFieldClassRow> BuildCatalog() {
  std::map<std::string, std::vector<TListedMember>> lists = MemberLists();
  std::vector<TFieldClassRow> rows;
// lists.at throws std::out_of_range when a registry stem has no member table, so building fails
// instead of producing a row with no members.
#define QDXC_FIELD_CLASS(Stem, FieldId, StructSize, StreamSize, MemberCount, Comment)        \
  rows.push_back({#Stem, &CQDX##Stem##Field::m_Describe, sizeof(CQDX##Stem##Field), FieldId, \
                  StructSize, StreamSize, MemberCount, Comment, lists.at(#Stem)});
#include "dictionary/FieldRegistry.def"
#undef QDXC_FIELD_CLASS
  return rows;
}

}  // namespace

const std::vector<TFieldClassRow>& FieldCatalog() {
  // A function-local static is initialised only on the first call, and C++11 makes that
  // initialisation thread-safe.
  static const std::vector<TFieldClassRow> rows = BuildCatalog();
  return rows;
}

const TFieldClassRow& FieldRow(const std::string& stem) {
  for (const TFieldClassRow& row : FieldCatalog()) {
    if (row.stem == stem) return row;
  }
  // An unknown stem throws instead of returning a row; when stems repeat, the first match is
  // returned.
  throw std::out_of_range("no field class " + stem);
}
