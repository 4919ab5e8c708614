/*
 * Checks the global map from transaction id to package definition. It holds a node for every row
 * of QDXPackageDefines, and a lookup on a repeated id returns the later row. Ids with no row give
 * null.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "dictionary/PackageDefineMap.h"

namespace {

// Find returns a pointer to the stored row pointer, or null when the key is absent; this unwraps
// it to the row or to null.
const TPackageDefine* Lookup(unsigned int tid) {
  const TPackageDefine* const* found = g_QDXCPackageDefineMap.Find(tid);
  return found == nullptr ? nullptr : *found;
}

TEST(PackageDefineMapTest, HoldsOneEntryPerRow) {
  EXPECT_EQ(g_QDXCPackageDefineMap.GetCount(), QDX_PACKAGE_DEFINE_COUNT);
  std::set<const TPackageDefine*> rows;
  std::set<unsigned int> keys;
  for (const auto& node : g_QDXCPackageDefineMap) {
    EXPECT_EQ(node.key, node.value->TransactionID);
    rows.insert(node.value);
    keys.insert(node.key);
  }
  // There are 930 rows but only 925 keys. Each of the five repeated ids keeps a node per row, and
  // iteration visits all of them.
  EXPECT_EQ(rows.size(), 930u);
  EXPECT_EQ(keys.size(), 925u);
}

// Rows that share a transaction id with a later row; a lookup never finds them.
const std::set<int> kShadowedRows = {728, 730, 795, 798, 807};

// For a shadowed row, the lookup returns its later twin instead; every other row must be found at
// its own address.
TEST(PackageDefineMapTest, FindsEveryRowThatNoLaterRowShadows) {
  for (int row = 0; row < QDX_PACKAGE_DEFINE_COUNT; ++row) {
    const TPackageDefine* found = Lookup(QDXPackageDefines[row].TransactionID);
    if (kShadowedRows.count(row) != 0) {
      EXPECT_NE(found, &QDXPackageDefines[row]) << "row " << row;
    } else {
      EXPECT_EQ(found, &QDXPackageDefines[row]) << "row " << row;
    }
  }
}

TEST(PackageDefineMapTest, SharedTransactionIdsFindTheLaterRow) {
  const struct {
    unsigned int tid;
    int row;
  } cases[] = {{0x8108, 729}, {0x8109, 731}, {0x18038, 848}, {0x18039, 849}, {0x1803A, 850}};
  for (const auto& c : cases) {
    EXPECT_EQ(Lookup(c.tid), &QDXPackageDefines[c.row]) << std::hex << "tid 0x" << c.tid;
  }
}

// Each id here has no row, so the lookup must return null rather than a neighbouring row.
TEST(PackageDefineMapTest, TransactionIdsWithoutARowAreNotFound) {
  // Between requests and their answers, a neighbour of a bucket mate
  // (0x0009 + 53), and ids far outside the catalogue.
  for (unsigned int tid : {0x0000u, 0x0002u, 0x003Eu, 0x401Eu, 0x806Au, 0x609Fu, 0x60E0u, 0x6281u,
                           0x1010003u, 0x1010015u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Lookup(tid), nullptr) << std::hex << "tid 0x" << tid;
  }
}

}  // namespace
