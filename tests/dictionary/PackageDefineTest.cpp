/*
 * Checks the package definition table: each row's transaction id and its ordered field uses, each
 * with a description, a stored field id and occurrence bounds. Hand-written rows cover each shape.
 * A loop checks every stored id against its description's id. Counts pin down the table's overall
 * shape. The last test lists the shared library's dynamic symbols with nm to confirm that the
 * table, the map, the dump function and every per-row use array are exported.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "datastruct/FieldDescribe.h"
#include "dictionary/PackageDefine.h"
#include "dictionary/PackageDump.h"
#include "dictionary/QdxData.h"

namespace {

// One expected field use: the description pointer, the id stored in the use, and the minimum and
// maximum occurrence.
struct TExpectedUse {
  CFieldDescribe* describe;
  int storedId;
  int minOccur;
  int maxOccur;
};

// Expectations for one table row, addressed by its index in QDXPackageDefines.
struct TExpectedRow {
  int row;
  unsigned int tid;
  const TFieldUse* fieldUses;  // the row's exported array
  std::vector<TExpectedUse> uses;
};

// Rows written out from the catalogue by hand, one of each shape.
std::vector<TExpectedRow> ExpectedRows() {
  // Rows 728 and 729 share 0x8108. Rows 919, 928 and 929 store data ids shifted by 0x10000, so
  // 0x0001 becomes 0x10001 and 0x0012 becomes 0x10012, while RspInfo's id 0x0000 stays unshifted.
  CFieldDescribe* rspInfo = &CQDXRspInfoField::m_Describe;
  return {
      {0, 0x0009, QDXNopFieldUse, {{rspInfo, 0x0000, 1, 1}}},
      {6, 0x3000, QDXReqUserLoginFieldUse, {{&CQDXReqUserLoginField::m_Describe, 0x1002, 1, 1}}},
      {29,
       0x3019,
       QDXReqUserPasswordUpdateSafelyFieldUse,
       {{&CQDXUserPasswordUpdateField::m_Describe, 0x0304, 1, 1}}},
      {43,
       0x4015,
       QDXReqTransferBankToFutureFieldUse,
       {{&CQDXTransferHeaderField::m_Describe, 0x1006, 1, 1},
        {&CQDXTransferBankToFutureReqField::m_Describe, 0x1007, 1, 1}}},
      {50,
       0x401C,
       QDXRspTransferQryDetailFieldUse,
       {{&CQDXTransferQryDetailRspField::m_Describe, 0x100E, 1, 1000}, {rspInfo, 0x0000, 1, 1}}},
      {669, 0x0001, QDXRspErrorFieldUse, {{rspInfo, 0x0000, 1, 1}}},
      {688,
       0xF103,
       QDXIntlRtnDepthMarketDataFieldUse,
       {{&CQDXMarketDataBaseField::m_Describe, 0x2431, 0, 1},
        {&CQDXMarketDataStaticField::m_Describe, 0x2432, 0, 1},
        {&CQDXMarketDataLastMatchField::m_Describe, 0x2433, 0, 1},
        {&CQDXMarketDataBestPriceField::m_Describe, 0x2434, 0, 1},
        {&CQDXMarketDataBid23Field::m_Describe, 0x2435, 0, 1},
        {&CQDXMarketDataAsk23Field::m_Describe, 0x2436, 0, 1},
        {&CQDXMarketDataBid45Field::m_Describe, 0x2437, 0, 1},
        {&CQDXMarketDataAsk45Field::m_Describe, 0x2438, 0, 1},
        {&CQDXMarketDataUpdateTimeField::m_Describe, 0x2439, 1, 1},
        {&CQDXMarketDataAveragePriceField::m_Describe, 0x2481, 0, 1},
        {&CQDXMarketDataExchangeField::m_Describe, 0x2440, 0, 1}}},
      {728,
       0x8108,
       QDXRspQryParkedOrderActionFieldUse,
       {{&CQDXParkedOrderActionField::m_Describe, 0x2474, 0, 1000}, {rspInfo, 0x0000, 1, 1}}},
      {729,
       0x8108,
       QDXReqQryTradingNoticeFieldUse,
       {{&CQDXQryTradingNoticeField::m_Describe, 0x2486, 1, 1}}},
      {848,
       0x18038,
       QDXRtnOpenAccountByBankFieldUse,
       {{&CQDXOpenAccountField::m_Describe, 0x3013, 1, 1000}}},
      {911,
       0x18659,
       QDXRspApiHandshakeFieldUse,
       {{&CQDXRspApiHandshakeField::m_Describe, 0x442C, 0, 1}, {rspInfo, 0x0000, 1, 1}}},
      {913, 0x1865B, QDXRspVerifyApiKeyFieldUse, {{rspInfo, 0x0000, 1, 1}}},
      {919,
       0x1010002,
       QDXRspInternalTransferFieldUse,
       {{&CQDXInputInternalTransferField::m_Describe, 0x10001, 1, 1}, {rspInfo, 0x0000, 1, 1}}},
      {928,
       0x1010013,
       QDXRspQryFutureTradingAccountFieldUse,
       {{&CQDXNtfQryFutureTradingAccountField::m_Describe, 0x10012, 0, 1},
        {rspInfo, 0x0000, 1, 1}}},
      {929,
       0x1010014,
       QDXRtnQryFutureTradingAccountFieldUse,
       {{&CQDXNtfQryFutureTradingAccountField::m_Describe, 0x10012, 1, 1}}},
  };
}

TEST(PackageDefinesTest, RowsHoldTheirTransactionIdsAndFieldUses) {
  for (const TExpectedRow& expected : ExpectedRows()) {
    SCOPED_TRACE("row " + std::to_string(expected.row));
    const TPackageDefine& define = QDXPackageDefines[expected.row];
    EXPECT_EQ(define.TransactionID, expected.tid);
    // Pointer equality: the row must reference that exported array, not a copy of it.
    EXPECT_EQ(define.FieldUses, expected.fieldUses);
    // Stops this row before the loop indexes expected.uses past its end.
    ASSERT_EQ(define.FieldUseCount, static_cast<int>(expected.uses.size()));
    for (int i = 0; i < define.FieldUseCount; ++i) {
      const TFieldUse& use = define.FieldUses[i];
      EXPECT_EQ(use.FieldDescribe, expected.uses[i].describe) << "use " << i;
      EXPECT_EQ(use.FieldID, expected.uses[i].storedId) << "use " << i;
      EXPECT_EQ(use.MinOccur, expected.uses[i].minOccur) << "use " << i;
      EXPECT_EQ(use.MaxOccur, expected.uses[i].maxOccur) << "use " << i;
    }
  }
}

// The twelve package kinds whose data field class reuses a core class's id.
bool StoresShiftedFieldId(unsigned int tid) { return tid >= 0x1010001 && tid <= 0x1010014; }

TEST(PackageDefinesTest, EveryUseStoresItsDescriptorsFieldId) {
  int shifted = 0;
  for (const TPackageDefine& define : QDXPackageDefines) {
    std::set<int> ids;
    for (int i = 0; i < define.FieldUseCount; ++i) {
      const TFieldUse& use = define.FieldUses[i];
      ASSERT_NE(use.FieldDescribe, nullptr);
      int expected = use.FieldDescribe->GetFieldID();
      // Within that range every non-zero id is stored plus 0x10000; RspInfo's id 0 is never
      // shifted.
      if (StoresShiftedFieldId(define.TransactionID) && expected != 0) {
        expected += 0x10000;
        ++shifted;
      }
      EXPECT_EQ(use.FieldID, expected) << std::hex << "tid 0x" << define.TransactionID;
      // insert reports false on a repeat, so no row may name the same stored id twice.
      EXPECT_TRUE(ids.insert(use.FieldID).second)
          << "repeated id in tid 0x" << std::hex << define.TransactionID;
      // The dump decodes every field into its fixed buffer.
      EXPECT_LE(use.FieldDescribe->GetStructSize(), QDXC_DUMP_BUFFER_SIZE);
    }
  }
  // Exactly twelve uses across the whole table carry a shifted id.
  EXPECT_EQ(shifted, 12);
}

TEST(PackageDefinesTest, CatalogueHasItsShape) {
  std::map<std::pair<int, int>, int> occurrences;
  std::map<int, int> rowsByUseCount;
  std::set<const CFieldDescribe*> classes;
  std::map<unsigned int, int> rowsByTid;
  int uses = 0;
  for (const TPackageDefine& define : QDXPackageDefines) {
    ++rowsByUseCount[define.FieldUseCount];
    ++rowsByTid[define.TransactionID];
    for (int i = 0; i < define.FieldUseCount; ++i) {
      const TFieldUse& use = define.FieldUses[i];
      ++occurrences[{use.MinOccur, use.MaxOccur}];
      classes.insert(use.FieldDescribe);
      ++uses;
    }
  }
  // The use counts agree with each other: 485 × 1 + 444 × 2 + 1 × 11 = 1384 uses over 930 rows,
  // and the four occurrence pairs also sum to 1199 + 120 + 53 + 12 = 1384.
  EXPECT_EQ(uses, 1384);
  EXPECT_EQ(rowsByUseCount, (std::map<int, int>{{1, 485}, {2, 444}, {11, 1}}));
  // The twelve optional single uses are the ten in row 688 plus one each in rows 911 and 928, as
  // written out above.
  EXPECT_EQ(occurrences, (std::map<std::pair<int, int>, int>{
                             {{1, 1}, 1199}, {{0, 1000}, 120}, {{1, 1000}, 53}, {{0, 1}, 12}}));
  EXPECT_EQ(classes.size(), 392u);
  // There are 925 distinct ids, the same number of keys the map holds.
  EXPECT_EQ(rowsByTid.size(), 925u);
  std::vector<unsigned int> shared;
  for (const auto& [tid, rows] : rowsByTid) {
    if (rows > 1) shared.push_back(tid);
  }
  // Only these five ids occur in more than one row. A std::map iterates in key order, so the
  // vector comes out sorted.
  EXPECT_EQ(shared, (std::vector<unsigned int>{0x8108, 0x8109, 0x18038, 0x18039, 0x1803A}));
}

// Every field-use array, the table, the map and the dump are exported by the
// shared library.
TEST(PackageDefinesTest, SharedLibraryExportsTheCatalogue) {
  const std::string library = std::string(QDXC_BINARY_DIR) + "/libvorelqdxcuserapi.so";
  // -D reads the dynamic symbol table, --defined-only drops imported symbols, and -C demangles, so
  // the dump function appears as its full signature.
  const std::string command = "nm -D --defined-only -C '" + library + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> exported;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // "<address> <type> <name>"
    size_t first = text.find(' ');
    // A line holds an address, a type letter and a name separated by spaces. The name is
    // everything after the second space, so signatures that contain spaces stay whole. Lines with
    // fewer than two spaces are skipped.
    size_t second = first == std::string::npos ? first : text.find(' ', first + 1);
    if (second != std::string::npos) exported.insert(text.substr(second + 1));
  }
  // A non-zero status means nm failed, for example because the library was not found at that path.
  ASSERT_EQ(pclose(pipe), 0) << command;

  std::vector<std::string> wanted = {"QDXPackageDefines", "g_QDXCPackageDefineMap",
                                     "QDXC_DEBUG_BODY(unsigned int, CFieldSet*, CLogger*)"};
// With QDX_USE expanding to nothing, the package list yields one QDX<Package>FieldUse name per
// row.
#define QDX_USE(...)
#define QDX_PACKAGE(Row, TransactionID, Package, ...) wanted.push_back("QDX" #Package "FieldUse");
#include "dictionary/PackageDefines.def"
  // Three fixed names plus 930 rows give 933.
  ASSERT_EQ(wanted.size(), 933u);
  for (const std::string& name : wanted) {
    EXPECT_EQ(exported.count(name), 1u) << name;
  }
}

}  // namespace
