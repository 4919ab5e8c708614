// The dictionary's tables as data for the tests: every registry row with its
// member list (names, type codes and sizes as transcribed), in construction
// order. Offsets are not taken from here: tests compute them by the layout
// rules and compare with the descriptions.
#ifndef QDXC_TESTS_DICTIONARY_FIELDCATALOG_H
#define QDXC_TESTS_DICTIONARY_FIELDCATALOG_H

#include <cstddef>
#include <string>
#include <vector>

class CFieldDescribe;

struct TListedMember {
  const char* name;
  int type;
  int size;
};

struct TFieldClassRow {
  std::string stem;  // CQDX<stem>Field
  CFieldDescribe* describe;
  std::size_t classSize;  // sizeof the field class
  unsigned short fieldId;
  int structSize;
  int streamSize;
  int memberCount;
  std::string comment;  // GBK bytes
  std::vector<TListedMember> members;
};

// All 426 rows, in the order of the registry.
const std::vector<TFieldClassRow>& FieldCatalog();
const TFieldClassRow& FieldRow(const std::string& stem);

#endif
