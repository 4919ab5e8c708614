// What the request operations put on the wire, taken apart at the loopback
// front: the exact bytes of one order insert written from the record's
// layout, and every operation checked against the package catalogue.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dictionary/PackageDefine.h"
#include "dictionary/QdxData.h"
#include "userapi/ImplWithFront.h"

namespace {

// Fills every byte of a record with a pattern: characters behind a
// terminating zero, and numbers of every byte value.
template <class TRecord>
void Patterned(TRecord* record, int seed) {
  // Byte i becomes (seed + 5i + 3) mod 256; with seed 1 that gives 4, 9, 14, and so on. Because 5
  // is odd, every 256 consecutive bytes take all byte values, so zeros fall inside character
  // arrays with non-zero bytes after them.
  unsigned char* bytes = reinterpret_cast<unsigned char*>(record);
  for (size_t i = 0; i < sizeof *record; ++i) bytes[i] = static_cast<unsigned char>(seed + 5 * i + 3);
}

// A member as the stream carries it: characters as they are, numbers
// big-endian.
template <class TMember>
std::string Big(const TMember& member) {
  // Reverses the host bytes. On a little-endian host, an int 0x01020304 stored as 04 03 02 01
  // comes out as 01 02 03 04.
  std::string bytes(reinterpret_cast<const char*>(&member), sizeof member);
  return std::string(bytes.rbegin(), bytes.rend());
}
// Overload resolution prefers this overload for char arrays. It keeps all N bytes in order,
// including those after a terminator.
template <size_t N>
std::string Big(const char (&member)[N]) {
  return std::string(member, N);
}
// A single char is taken as it is; it is a better match than the template for char members.
std::string Big(const char& member) { return std::string(1, member); }

// The InputOrder stream written from its layout, member by member.
std::string InputOrderStream(const kvq_vemi::CVorelQdxcInputOrderField& o) {
  // The order here must match the record's wire layout. Any member out of place breaks the
  // 315-byte equality below.
  return Big(o.BrokerID) + Big(o.InvestorID) + Big(o.InstrumentID) + Big(o.OrderRef) +
         Big(o.UserID) + Big(o.OrderPriceType) + Big(o.Direction) + Big(o.CombOffsetFlag) +
         Big(o.CombHedgeFlag) + Big(o.LimitPrice) + Big(o.VolumeTotalOriginal) +
         Big(o.TimeCondition) + Big(o.GTDDate) + Big(o.VolumeCondition) + Big(o.MinVolume) +
         Big(o.ContingentCondition) + Big(o.StopPrice) + Big(o.ForceCloseReason) +
         Big(o.IsAutoSuspend) + Big(o.BusinessUnit) + Big(o.RequestID) + Big(o.UserForceClose) +
         Big(o.IsSwapOrder) + Big(o.ExchangeID) + Big(o.InvestUnitID) + Big(o.AccountID) +
         Big(o.CurrencyID) + Big(o.ClientID) + Big(o.OldIPAddress) + Big(o.MacAddress) +
         Big(o.ComTradeID) + Big(o.IPAddress);
}

class RequestOperationsTest : public ImplWithFront {};

TEST_F(RequestOperationsTest, OrderInsertGoesOutAsItsRecordsStream) {
  Start();
  kvq_vemi::CVorelQdxcInputOrderField order;
  Patterned(&order, 1);
  // Request id -7 checks that negative ids travel as their unsigned 32-bit value, 0xFFFFFFF9.
  ASSERT_EQ(m_api->ReqOrderInsert(&order, -7), 0);
  TReceived received;
  ASSERT_TRUE(m_front.WaitForTid(0x4000, kWaitMs, &received));
  const TMessage& m = received.message;
  EXPECT_EQ(m.version, 17);
  EXPECT_EQ(m.chain, 'L');
  EXPECT_EQ(m.series, 1);
  EXPECT_EQ(m.requestId, static_cast<unsigned int>(-7));
  EXPECT_EQ(m.fieldCount, 1);
  const std::string stream = InputOrderStream(order);
  ASSERT_EQ(stream.size(), 315u);
  // The field header is id 0x0400 followed by length 0x013b, which is 256 + 59 = 315, then the
  // stream itself.
  EXPECT_EQ(m.body, Bytes({0x04, 0x00, 0x01, 0x3b}) + stream);
}

TEST_F(RequestOperationsTest, TransferPutsTheHeaderFirst) {
  Start();
  kvq_vemi::CVorelQdxcTransferHeaderField header;
  kvq_vemi::CVorelQdxcTransferBankToFutureReqField body;
  Patterned(&header, 2);
  Patterned(&body, 3);
  ASSERT_EQ(m_api->ReqTransferBankToFuture(&header, &body, 9), 0);
  TReceived received;
  ASSERT_TRUE(m_front.WaitForTid(0x4015, kWaitMs, &received));
  const std::string& b = received.message.body;
  EXPECT_EQ(received.message.fieldCount, 2);
  // A 4-byte header and a 93-byte header stream, then a 4-byte header and a 51-byte body stream:
  // 152 bytes.
  ASSERT_EQ(b.size(), 4u + 93 + 4 + 51);
  EXPECT_EQ(b.substr(0, 4), Bytes({0x10, 0x06, 0x00, 93}));
  // The header record is laid out first: Version (4 bytes) and TradeCode (7 bytes) occupy bytes 4
  // to 14.
  EXPECT_EQ(b.substr(4, 11), std::string(header.Version, 4) + std::string(header.TradeCode, 7))
      << "the header's first members";
  // The second field header starts at 4 + 93 = 97.
  EXPECT_EQ(b.substr(97, 4), Bytes({0x10, 0x07, 0x00, 51}));
}

TEST_F(RequestOperationsTest, NullRecordSendsNothing) {
  Start();
  EXPECT_EQ(m_api->ReqOrderInsert(nullptr, 1), CVorelQdxcUserApiImpl::kNoRecord);
  kvq_vemi::CVorelQdxcTransferHeaderField header{};
  // The call is refused when either of its two records is null.
  EXPECT_EQ(m_api->ReqTransferBankToFuture(&header, nullptr, 2), CVorelQdxcUserApiImpl::kNoRecord);
  EXPECT_EQ(m_api->ReqQryOrder(nullptr, 3), CVorelQdxcUserApiImpl::kNoRecord);
  kvq_vemi::CVorelQdxcInputOrderField order{};
  ASSERT_EQ(m_api->ReqOrderInsert(&order, 4), 0);
  TReceived received;
  ASSERT_TRUE(m_front.WaitForTid(0x4000, kWaitMs, &received));
  EXPECT_EQ(received.message.requestId, 4u);
  // Neither tid checked here appears among the packages the front received.
  for (const TReceived& r : m_front.Received()) {
    EXPECT_TRUE(r.message.tid != 0x4015 && r.message.tid != 0x8000) << std::hex << r.message.tid;
  }
}

// Every request operation of the interface, the ones the base sends its own
// way included, given null records: the operation's name and transaction id
// and the call, its slot as request id.
struct TNullCall {
  const char* name;
  unsigned int tid;
  std::function<int(CVorelQdxcUserApi*)> call;
};

// Includes the operations with route base, so the count is 399 against 389 in Operations().
std::vector<TNullCall> NullCalls() {
  std::vector<TNullCall> calls;
#define VORELQDXC_API_REQUEST(Slot, Name, Stem, Tid, Route, AnswerTid) \
  calls.push_back({#Name, Tid, [](CVorelQdxcUserApi* api) { return api->Name(nullptr, Slot); }});
#define VORELQDXC_API_REQUEST2(Slot, Name, HeaderStem, BodyStem, Tid, Route, AnswerTid) \
  calls.push_back(                                                                      \
      {#Name, Tid, [](CVorelQdxcUserApi* api) { return api->Name(nullptr, nullptr, Slot); }});
#include "vorelqdxc/VorelQdxcOperations.def"
  return calls;
}

TEST_F(RequestOperationsTest, EveryOperationRefusesANullRecordAndSendsNothing) {
  m_front.SetAnswerRequests(false);
  Start();
  const std::vector<TNullCall> calls = NullCalls();
  ASSERT_EQ(calls.size(), 399u);
  std::set<unsigned int> tids;
  for (const TNullCall& c : calls) {
    EXPECT_EQ(c.call(m_api), CVorelQdxcUserApiImplBase::kNoRecord) << c.name;
    tids.insert(c.tid);
  }
  // A request made after them arrives; none of theirs came before it.
  kvq_vemi::CVorelQdxcInputOrderField order{};
  // Requests travel in call order, so once this one arrives, any refused request that had gone out
  // would already be in Received().
  ASSERT_EQ(m_api->ReqOrderInsert(&order, 1000), 0);
  ASSERT_TRUE(m_front.WaitFor(
      [](const std::vector<TReceived>& received) {
        for (const TReceived& r : received) {
          if (r.message.tid == 0x4000 && r.message.requestId == 1000) return true;
        }
        return false;
      },
      kWaitMs));
  for (const TReceived& r : m_front.Received()) {
    // Skipped because ReqOrderInsert's own null call has the same tid, 0x4000.
    if (r.message.tid == 0x4000 && r.message.requestId == 1000) continue;
    EXPECT_EQ(tids.count(r.message.tid), 0u) << std::hex << r.message.tid;
  }
}

// One call of each request operation that the object itself sends, with a
// patterned record and its slot as request id.
struct TOperation {
  int slot;
  const char* name;
  std::vector<unsigned short> fieldIds;
  std::vector<int> streamSizes;
  std::function<int(CImplUnderTest*)> call;
};

std::vector<TOperation> Operations() {
  std::vector<TOperation> operations;
// Dialog and query routes expand alike, one record each. Route base expands to nothing, which
// leaves out the 10 single-record operations with that route (399 - 389).
#define QDXC_SWEEP_dialog(Slot, Name, Stem)                                                \
  operations.push_back({Slot, #Name, {CQDX##Stem##Field::m_Describe.GetFieldID()},          \
                        {CQDX##Stem##Field::m_Describe.GetStreamSize()}, [](CImplUnderTest* api) { \
                          kvq_vemi::CVorelQdxc##Stem##Field record;                         \
                          Patterned(&record, Slot);                                         \
                          return api->Name(&record, Slot);                                  \
                        }});
#define QDXC_SWEEP_query QDXC_SWEEP_dialog
#define QDXC_SWEEP_base(Slot, Name, Stem)
// Token pasting picks QDXC_SWEEP_dialog, _query or _base from the Route argument.
#define VORELQDXC_API_REQUEST(Slot, Name, Stem, Tid, Route, AnswerTid) \
  QDXC_SWEEP_##Route(Slot, Name, Stem)
#define VORELQDXC_API_REQUEST2(Slot, Name, HeaderStem, BodyStem, Tid, Route, AnswerTid)       \
  operations.push_back({Slot,                                                                   \
                        #Name,                                                                  \
                        {CQDX##HeaderStem##Field::m_Describe.GetFieldID(),                      \
                         CQDX##BodyStem##Field::m_Describe.GetFieldID()},                       \
                        {CQDX##HeaderStem##Field::m_Describe.GetStreamSize(),                   \
                         CQDX##BodyStem##Field::m_Describe.GetStreamSize()},                    \
                        [](CImplUnderTest* api) {                                               \
                          kvq_vemi::CVorelQdxc##HeaderStem##Field header;                       \
                          kvq_vemi::CVorelQdxc##BodyStem##Field body;                           \
                          Patterned(&header, Slot);                                             \
                          Patterned(&body, Slot + 1);                                           \
                          return api->Name(&header, &body, Slot);                               \
                        }});
#include "vorelqdxc/VorelQdxcOperations.def"
#undef QDXC_SWEEP_dialog
#undef QDXC_SWEEP_query
#undef QDXC_SWEEP_base
  return operations;
}

// The fields of a body: id and length of each.
std::vector<std::pair<unsigned short, int>> FieldsOf(const std::string& body) {
  std::vector<std::pair<unsigned short, int>> fields;
  // Each field is 2 bytes of id and 2 bytes of length, big-endian, then the data. For example, 04
  // 00 01 3b gives id 0x0400 and length 315, and the next field starts at 319. The walk stops when
  // fewer than 4 bytes remain.
  for (size_t at = 0; at + 4 <= body.size();) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(body.data() + at);
    const int length = p[2] << 8 | p[3];
    fields.push_back({static_cast<unsigned short>(p[0] << 8 | p[1]), length});
    at += 4 + static_cast<size_t>(length);
  }
  return fields;
}

// The catalogue's kinds by name: transaction id and the 16-bit ids of the
// fields, as they travel.
struct TCatalogueKind {
  unsigned int tid;
  std::vector<unsigned short> fieldIds;
};

std::map<std::string, TCatalogueKind> CatalogueByName() {
  std::map<std::string, TCatalogueKind> kinds;
#define QDX_USE(...)
// Keyed by package name: a later row with the same name overwrites an earlier one. FieldID is cut
// to the 16 bits that travel.
#define QDX_PACKAGE(Row, TransactionID, Package, ...)                           \
  {                                                                             \
    TCatalogueKind kind{TransactionID, {}};                                     \
    for (int i = 0; i < QDXPackageDefines[Row].FieldUseCount; ++i) {            \
      kind.fieldIds.push_back(                                                  \
          static_cast<unsigned short>(QDXPackageDefines[Row].FieldUses[i].FieldID & 0xffff)); \
    }                                                                           \
    kinds[#Package] = kind;                                                     \
  }
#include "dictionary/PackageDefines.def"
  return kinds;
}

TEST_F(RequestOperationsTest, EveryOperationSendsItsCataloguedKindOnItsRoute) {
  m_front.SetAnswerRequests(false);
  Start();
  const std::vector<TOperation> operations = Operations();
  ASSERT_EQ(operations.size(), 389u);
  int queries = 0;
  for (const TOperation& operation : operations) {
    // Each query comes after the flow control has forgotten the last one.
    m_clock.AdvanceMs(31000);
    ASSERT_EQ(operation.call(m_api), 0) << operation.name;
    // Names starting with ReqQry are the queries, 123 of them, and they go out on series 4.
    queries += std::string(operation.name).rfind("ReqQry", 0) == 0;
  }
  EXPECT_EQ(queries, 123);
  ASSERT_TRUE(m_front.WaitFor(
      [](const std::vector<TReceived>& received) {
        size_t requests = 0;
        // Only series 1 and 4 carry requests; packages on other series don't count toward the 389.
        for (const TReceived& r : received) requests += r.message.series == 1 || r.message.series == 4;
        return requests >= 389;
      },
      kWaitMs));

  std::map<unsigned int, TMessage> byRequestId;
  for (const TReceived& r : m_front.Received()) {
    // Keyed by request id, which is the slot, so each operation can be matched to its package
    // below.
    if (r.message.series == 1 || r.message.series == 4) byRequestId[r.message.requestId] = r.message;
  }
  const std::map<std::string, TCatalogueKind> catalogue = CatalogueByName();
  for (const TOperation& operation : operations) {
    SCOPED_TRACE(operation.name);
    const auto found = byRequestId.find(static_cast<unsigned int>(operation.slot));
    ASSERT_NE(found, byRequestId.end());
    const TMessage& m = found->second;
    // Each request goes out as the catalogue kind with the operation's own name.
    const auto kind = catalogue.find(operation.name);
    ASSERT_NE(kind, catalogue.end());
    EXPECT_EQ(m.tid, kind->second.tid);
    EXPECT_EQ(m.series, std::string(operation.name).rfind("ReqQry", 0) == 0 ? 4 : 1);
    EXPECT_EQ(m.chain, 'L');
    EXPECT_EQ(m.version, 17);
    const auto fields = FieldsOf(m.body);
    ASSERT_EQ(fields.size(), kind->second.fieldIds.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      // Each field id must match both the catalogue and the record's describe, and each length
      // must match its stream size.
      EXPECT_EQ(fields[i].first, kind->second.fieldIds[i]);
      EXPECT_EQ(fields[i].first, operation.fieldIds[i]);
      EXPECT_EQ(fields[i].second, operation.streamSizes[i]);
    }
  }
}

}  // namespace
