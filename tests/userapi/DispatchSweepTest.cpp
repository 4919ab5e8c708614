// Every package kind of the catalogue handed to the dispatcher: exactly the
// callback named after the kind that the transaction id is dispatched to
// fires, with the record decoded by the kind's own field class, or nothing
// for the kinds that reach no callback.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "dictionary/PackageDefine.h"
#include "dictionary/QdxData.h"
#include "support/TempDirectory.h"
#include "userapi/ArrivingPackage.h"
#include "userapi/CallbackRecorder.h"
#include "userapi/ImplUnderTest.h"

namespace {

using arriving_package::Arrive;
using arriving_package::Field;
using callback_recorder::CCallbackRecorder;
using callback_recorder::TCall;

struct TKind {
  unsigned int tid;
  std::string name;
  const TPackageDefine* define;
};

const std::vector<TKind>& Catalogue() {
  static const std::vector<TKind> kinds = {
#define QDX_USE(...)
#define QDX_PACKAGE(Row, TransactionID, Package, ...) {TransactionID, #Package, &QDXPackageDefines[Row]},
#include "dictionary/PackageDefines.def"
  };
  return kinds;
}

// A kind whose packages reach a callback of its name: answers, notices and
// error notices, but the handshake answer, which the base takes alone.
bool IsDispatchedKind(const std::string& name) {
  return std::regex_search(name, std::regex("^(Rsp|Rtn|ErrRtn)")) && name != "RspApiHandshake";
}

// The kind that a transaction id is dispatched to; "" for none.
std::string DispatchedKindOf(unsigned int tid) {
  for (const TKind& kind : Catalogue()) {
    if (kind.tid == tid && IsDispatchedKind(kind.name)) return kind.name;
  }
  return "";
}

// The answers (with a request id and a null-record call) among the kinds.
bool IsAnswerKind(const std::string& name) { return name.rfind("Rsp", 0) == 0; }

// A stream of the class's size, in a pattern of the class's id.
std::string Pattern(const CFieldDescribe& describe) {
  std::string stream(describe.GetStreamSize(), '\0');
  for (size_t i = 0; i < stream.size(); ++i) {
    stream[i] = static_cast<char>((describe.GetFieldID() + 7 * i + 1) & 0x7f);
  }
  return stream;
}

// The bytes of the record's members (padding left out).
std::string Members(const CFieldDescribe& describe, const std::string& record) {
  std::string members;
  for (int i = 0; i < describe.GetMemberCount(); ++i) {
    const TMemberDescribe& member = describe.GetMember(i);
    members += record.substr(member.m_nStructOffset, member.m_nSize);
  }
  return members;
}

// The member bytes a callback must receive for the stream.
std::string Decoded(const CFieldDescribe& describe, const std::string& stream) {
  std::string record(describe.GetStructSize(), '\0');
  describe.StreamToStruct(&record[0], stream.data(), static_cast<int>(stream.size()));
  return Members(describe, record);
}

constexpr int kErrorId = 5;
constexpr int kRequestId = 11;

// The body of a package of the kind: each field it lists, patterned, under
// the 16-bit id that travels; the response information with its error id.
std::string BodyOf(const TKind& kind, const CFieldDescribe** data) {
  std::string body;
  *data = nullptr;
  for (int i = 0; i < kind.define->FieldUseCount; ++i) {
    const CFieldDescribe* describe = kind.define->FieldUses[i].FieldDescribe;
    if (describe == &CQDXRspInfoField::m_Describe) {
      CQDXRspInfoField info;
      memset(&info, 0, sizeof info);
      info.ErrorID = kErrorId;
      body += arriving_package::FieldOf(info);
    } else {
      body += Field(describe->GetFieldID(), Pattern(*describe));
      if (*data == nullptr) *data = describe;
    }
  }
  return body;
}

class DispatchSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_api = CImplUnderTest::Create((m_dir.path() + "/").c_str());
    m_api->RegisterSpi(&m_recorder);
  }
  void TearDown() override { m_api->Release(); }

  std::vector<TCall> Dispatch(unsigned int tid, const std::string& body, unsigned short series) {
    CQDXCPackage package;
    Arrive(&package, tid, 'L', kRequestId, body);
    m_recorder.Clear();
    m_api->HandleResponse(&package, series);
    return m_recorder.Calls();
  }

  TempDirectory m_dir;
  CCallbackRecorder m_recorder;
  CImplUnderTest* m_api = nullptr;
};

TEST_F(DispatchSweepTest, EveryCatalogueKindReachesTheCallbackOfItsTransactionId) {
  int withRecord = 0;
  int withoutRecord = 0;
  int silent = 0;
  for (const TKind& kind : Catalogue()) {
    SCOPED_TRACE(kind.name);
    const CFieldDescribe* data = nullptr;
    const std::string body = BodyOf(kind, &data);
    const std::vector<TCall> calls = Dispatch(kind.tid, body, 0);
    // The 16-bit value changes nothing.
    const std::vector<TCall> again = Dispatch(kind.tid, body, 0xffff);
    ASSERT_EQ(again.size(), calls.size());
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(again[i].name, calls[i].name);
      EXPECT_EQ(again[i].record.size(), calls[i].record.size());
    }

    const std::string target = DispatchedKindOf(kind.tid);
    if (kind.tid == 0x1865b || kind.tid == 0xf102) {
      // The base has acted on these already (key verification) or takes
      // them whole (resume points): no callback.
      EXPECT_TRUE(calls.empty());
      ++silent;
      continue;
    }
    if (kind.tid == 0xf103) {
      // Incremental market data reaches the application, if at all, as
      // the merged snapshot.
      for (const TCall& call : calls) EXPECT_EQ(call.name, "OnRtnDepthMarketData");
      continue;
    }
    if (kind.tid == 0x3011) {
      // The authentication answer carries the base's own record; the base
      // answers a challenge itself and reports a result.
      for (const TCall& call : calls) EXPECT_EQ(call.name, "OnRspAuthenticate");
      continue;
    }
    if (target.empty()) {
      EXPECT_TRUE(calls.empty()) << "ignored kind reached " << calls.front().name;
      ++silent;
      continue;
    }
    if (target != kind.name) {
      // A request or notification under a shared id: the answer or notice
      // of that id finds no record of its own.
      if (IsAnswerKind(target)) {
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].name, "On" + target);
        EXPECT_FALSE(calls[0].hasRecord);
        ++withoutRecord;
      } else {
        EXPECT_TRUE(calls.empty());
        ++silent;
      }
      continue;
    }
    ASSERT_EQ(calls.size(), 1u);
    const TCall& call = calls[0];
    EXPECT_EQ(call.name, "On" + kind.name);
    EXPECT_EQ(call.hasRecord, data != nullptr);
    if (data != nullptr) {
      EXPECT_EQ(Members(*data, call.record), Decoded(*data, Pattern(*data)));
    }
    const bool takesInfo = kind.name.rfind("Rtn", 0) != 0;
    EXPECT_EQ(call.hasRspInfo, takesInfo);
    if (takesInfo) {
      EXPECT_EQ(call.errorId, kErrorId);
    }
    if (IsAnswerKind(kind.name)) {
      EXPECT_EQ(call.requestId, kRequestId);
      EXPECT_TRUE(call.isLast);
    }
    data != nullptr ? ++withRecord : ++withoutRecord;
  }
  // 479 kinds deliver their record; the error answer and the two shared
  // request ids call without one; the rest reach nothing.
  EXPECT_EQ(withRecord, 479);
  EXPECT_EQ(withoutRecord, 3);
  EXPECT_EQ(silent, 930 - 479 - 3 - 2);
}

TEST_F(DispatchSweepTest, TransactionIdsWithoutAKindReachNothing) {
  for (unsigned int tid : {0x0u, 0x2u, 0xffffffffu, 0x401eu, 0x609fu, 0x60e0u, 0x6281u, 0x806au}) {
    CQDXRspInfoField info;
    memset(&info, 0, sizeof info);
    EXPECT_TRUE(Dispatch(tid, arriving_package::FieldOf(info), 1).empty()) << std::hex << tid;
  }
}

}  // namespace
