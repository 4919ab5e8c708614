// Package definitions: for each package kind of the message protocol, its
// transaction id and the field classes that a package of the kind carries, in
// order, with their least and greatest number of occurrences. The catalogue
// itself is the table in PackageDefines.def.
#ifndef QDXC_DICTIONARY_PACKAGEDEFINE_H
#define QDXC_DICTIONARY_PACKAGEDEFINE_H

#include "vorelqdxc/Export.h"

class CFieldDescribe;

// One field use of a package kind.
struct TFieldUse {
  // The field class's id; plus 0x10000 where the class reuses the id of a
  // core class, so that such a use never matches an id read from the wire.
  int FieldID;
  CFieldDescribe* FieldDescribe;  // m_Describe of the field class
  int MinOccur;                   // 0 or 1
  int MaxOccur;                   // 1 or 1000
};

// One package kind.
struct TPackageDefine {
  unsigned int TransactionID;
  int FieldUseCount;
  const TFieldUse* FieldUses;
};

constexpr int QDX_PACKAGE_DEFINE_COUNT = 930;

// All package kinds, in catalogue order (not sorted by transaction id).
extern VORELQDXC_EXPORT const TPackageDefine QDXPackageDefines[QDX_PACKAGE_DEFINE_COUNT];

// Counts the field uses of a row of the catalogue.
template <typename... Uses>
constexpr int QdxCountFieldUses(Uses...) {
  return static_cast<int>(sizeof...(Uses));
}

// QDX<Package>FieldUse: the field uses of each package kind.
#define QDX_USE(...) 0
#define QDX_PACKAGE(Row, TransactionID, Package, ...) \
  extern VORELQDXC_EXPORT const TFieldUse QDX##Package##FieldUse[QdxCountFieldUses(__VA_ARGS__)];
#include "dictionary/PackageDefines.def"

#endif
