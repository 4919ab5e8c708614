// The operation table against the package catalogue: each request goes out as
// the package kind of its own name carrying exactly its records, and each
// answer and notice that reaches a callback is a package kind of the
// callback's name carrying its record.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dictionary/PackageDefine.h"
#include "dictionary/QdxData.h"
#include "vorelqdxc/VorelQdxcUserApi.h"

namespace {

struct TCatalogueKind {
  std::string name;
  const TPackageDefine* define;
};

// Every package kind of the catalogue by transaction id (five ids have two).
const std::multimap<unsigned int, TCatalogueKind>& CatalogueByTid() {
  static const std::multimap<unsigned int, TCatalogueKind> kinds = [] {
    std::multimap<unsigned int, TCatalogueKind> byTid;
#define QDX_USE(...)
#define QDX_PACKAGE(Row, TransactionID, Package, ...) \
  byTid.insert({TransactionID, {#Package, &QDXPackageDefines[Row]}});
#include "dictionary/PackageDefines.def"
    return byTid;
  }();
  return kinds;
}

const TCatalogueKind* FindKind(unsigned int tid, const std::string& name) {
  const auto range = CatalogueByTid().equal_range(tid);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second.name == name) return &it->second;
  }
  return nullptr;
}

std::vector<const CFieldDescribe*> Carried(const TPackageDefine& define) {
  std::vector<const CFieldDescribe*> classes;
  for (int i = 0; i < define.FieldUseCount; ++i) classes.push_back(define.FieldUses[i].FieldDescribe);
  return classes;
}

struct TRequestRow {
  int slot;
  const char* name;
  std::vector<const CFieldDescribe*> records;
  unsigned int tid;
  unsigned int answerTid;
};

const std::vector<TRequestRow>& RequestRows() {
  static const std::vector<TRequestRow> rows = {
#define VORELQDXC_API_REQUEST(Slot, Name, Stem, Tid, Route, AnswerTid) \
  {Slot, #Name, {&CQDX##Stem##Field::m_Describe}, Tid, AnswerTid},
#define VORELQDXC_API_REQUEST2(Slot, Name, HeaderStem, BodyStem, Tid, Route, AnswerTid) \
  {Slot,                                                                                 \
   #Name,                                                                                \
   {&CQDX##HeaderStem##Field::m_Describe, &CQDX##BodyStem##Field::m_Describe},           \
   Tid,                                                                                  \
   AnswerTid},
#include "vorelqdxc/VorelQdxcOperations.def"
  };
  return rows;
}

TEST(OperationCatalogueTest, RequestsSendTheirOwnPackageKind) {
  ASSERT_EQ(RequestRows().size(), 399u);
  for (const TRequestRow& row : RequestRows()) {
    const TCatalogueKind* kind = FindKind(row.tid, row.name);
    ASSERT_NE(kind, nullptr) << row.name << " has no package kind of its name under its TID";
    if (row.slot == 17) {
      // The authentication request carries a record built from its parameter.
      EXPECT_EQ(Carried(*kind->define),
                std::vector<const CFieldDescribe*>{&CQDXAuthenticationInfoField::m_Describe});
    } else {
      EXPECT_EQ(Carried(*kind->define), row.records) << row.name;
    }
    for (int i = 0; i < kind->define->FieldUseCount; ++i) {
      EXPECT_EQ(kind->define->FieldUses[i].MinOccur, 1) << row.name;
      EXPECT_EQ(kind->define->FieldUses[i].MaxOccur, 1) << row.name;
    }
    // The answer is the kind Rsp<Name> of the operation Req<Name>.
    if (row.answerTid != 0) {
      EXPECT_NE(FindKind(row.answerTid, "Rsp" + std::string(row.name).substr(3)), nullptr)
          << row.name << " answer";
    }
  }
}

TEST(OperationCatalogueTest, OnlyTheRequestWithoutAnswerLacksOne) {
  std::vector<std::string> withoutAnswer;
  for (const TRequestRow& row : RequestRows()) {
    if (row.answerTid == 0) withoutAnswer.push_back(row.name);
  }
  EXPECT_EQ(withoutAnswer, std::vector<std::string>{"ReqUserPasswordUpdateSafely"});
}

TEST(OperationCatalogueTest, ControlOperationsSendAndAreAnsweredByCataloguedKinds) {
  struct TControlRow {
    const char* name;
    unsigned int tid;
    unsigned int answerTid;
  };
  const std::vector<TControlRow> rows = {
#define VORELQDXC_API_CONTROL(Slot, Name, Result, Parameters, Tid, AnswerTid) \
  {#Name, Tid, AnswerTid},
#include "vorelqdxc/VorelQdxcOperations.def"
  };
  ASSERT_EQ(rows.size(), 17u);
  int sending = 0;
  for (const TControlRow& row : rows) {
    if (row.tid != 0) {
      ++sending;
      EXPECT_EQ(CatalogueByTid().count(row.tid), 1u) << row.name;
    }
    if (row.answerTid != 0) {
      EXPECT_EQ(CatalogueByTid().count(row.answerTid), 1u) << row.name;
    }
  }
  EXPECT_EQ(sending, 7);
}

struct TCallbackRow {
  const char* name;
  const CFieldDescribe* record;  // null: none
  bool withRspInfo;
  unsigned int tid;
  const char* handler;
};

const std::vector<TCallbackRow>& CallbackRows() {
  static const std::vector<TCallbackRow> rows = {
#define VORELQDXC_SPI_ANSWER(Slot, Name, Stem, Tid, Handler) \
  {#Name, &CQDX##Stem##Field::m_Describe, true, Tid, #Handler},
#define VORELQDXC_SPI_ERROR_ANSWER(Slot, Name, Tid, Handler) {#Name, nullptr, true, Tid, #Handler},
#define VORELQDXC_SPI_NOTICE(Slot, Name, Stem, Tid, Handler) \
  {#Name, &CQDX##Stem##Field::m_Describe, false, Tid, #Handler},
#define VORELQDXC_SPI_ERROR_NOTICE(Slot, Name, Stem, Tid, Handler) \
  {#Name, &CQDX##Stem##Field::m_Describe, true, Tid, #Handler},
#include "vorelqdxc/VorelQdxcOperations.def"
  };
  return rows;
}

// The package kind named like the callback (On<Kind><Name> -> <Kind><Name>)
// carries the callback's record, with the response information where the
// callback takes it; the implementation base's own handlers decode what
// they need themselves.
TEST(OperationCatalogueTest, CallbacksAreReachedByThePackageKindOfTheirName) {
  ASSERT_EQ(CallbackRows().size(), 482u);
  for (const TCallbackRow& row : CallbackRows()) {
    const TCatalogueKind* kind = FindKind(row.tid, std::string(row.name).substr(2));
    ASSERT_NE(kind, nullptr) << row.name;
    if (std::string(row.handler) == "base") continue;
    std::vector<const CFieldDescribe*> expected;
    if (row.record != nullptr) expected.push_back(row.record);
    if (row.withRspInfo) expected.push_back(&CQDXRspInfoField::m_Describe);
    EXPECT_EQ(Carried(*kind->define), expected) << row.name;
  }
}

}  // namespace
