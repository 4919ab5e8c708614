#include "dictionary/PackageDefine.h"

#include "dictionary/QdxData.h"

// Every initialiser below is a constant (ids and addresses of static
// descriptors), so the arrays and the table are complete before any dynamic
// initialiser runs, whatever the order of the descriptors' construction.

#define QDX_USE(Stem, StoredFieldID, MinOccur, MaxOccur) \
  { StoredFieldID, &CQDX##Stem##Field::m_Describe, MinOccur, MaxOccur }
#define QDX_PACKAGE(Row, TransactionID, Package, ...) \
  const TFieldUse QDX##Package##FieldUse[] = {__VA_ARGS__};
#include "dictionary/PackageDefines.def"

#define QDX_USE(...) 0
#define QDX_PACKAGE(Row, TransactionID, Package, ...) \
  {TransactionID, QdxCountFieldUses(__VA_ARGS__), QDX##Package##FieldUse},
const TPackageDefine QDXPackageDefines[QDX_PACKAGE_DEFINE_COUNT] = {
#include "dictionary/PackageDefines.def"
};

namespace {

// The table must hold every row exactly once and in row order.
#define QDX_USE(...)
#define QDX_PACKAGE(Row, ...) Row,
constexpr int kRowNumbers[] = {
#include "dictionary/PackageDefines.def"
};

constexpr bool RowsAreInOrder() {
  for (int i = 0; i < QDX_PACKAGE_DEFINE_COUNT; ++i) {
    if (kRowNumbers[i] != i) return false;
  }
  return true;
}
static_assert(sizeof(kRowNumbers) / sizeof(int) == QDX_PACKAGE_DEFINE_COUNT);
static_assert(RowsAreInOrder());

}  // namespace
