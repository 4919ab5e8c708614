// The three handler shapes (answer, error notice, notice) and the error
// answer, on packages written field by field: how many calls, with which
// record, response information, request id and last-record flag.
#include "userapi/ResponseShapes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "userapi/ArrivingPackage.h"
#include "userapi/CallbackRecorder.h"

namespace {

using arriving_package::Arrive;
using arriving_package::Field;
using arriving_package::FieldOf;
using arriving_package::Stream;
using callback_recorder::CCallbackRecorder;
using callback_recorder::TCall;

enum TShape { ANSWER, ERROR_NOTICE, NOTICE };
const char* const kShapeNames[] = {"answer", "error notice", "notice"};
const char* const kCallbacks[] = {"OnRspOrderInsert", "OnErrRtnOrderInsert", "OnRtnOrder"};

constexpr int kRequestId = -9;

// The i-th occurrence of the shape's record (InputOrder, or Order for the
// notice), told apart by its volume.
std::string Occurrence(TShape shape, int i) {
  if (shape == NOTICE) {
    CQDXOrderField order;
    memset(&order, 0, sizeof order);
    order.VolumeTotalOriginal = 100 + i;
    return FieldOf(order);
  }
  CQDXInputOrderField order;
  memset(&order, 0, sizeof order);
  order.VolumeTotalOriginal = 100 + i;
  return FieldOf(order);
}

int VolumeOf(TShape shape, const TCall& call) {
  return shape == NOTICE ? CCallbackRecorder::RecordAs<CQDXOrderField>(call).VolumeTotalOriginal
                         : CCallbackRecorder::RecordAs<CQDXInputOrderField>(call).VolumeTotalOriginal;
}

std::string RspInfo(int errorId) {
  CQDXRspInfoField info;
  memset(&info, 0, sizeof info);
  info.ErrorID = errorId;
  return FieldOf(info);
}

// A field of another kind between the occurrences.
std::string OtherField() {
  CQDXExchangeField exchange;
  memset(&exchange, 0, sizeof exchange);
  return FieldOf(exchange);
}

void Deliver(TShape shape, CQDXCPackage* package, CVorelQdxcUserSpi* const* spi) {
  auto source = [spi] { return *spi; };
  switch (shape) {
    case ANSWER:
      qdxc_response::DeliverAnswer<CQDXInputOrderField>(package, source,
                                                        &CVorelQdxcUserSpi::OnRspOrderInsert);
      return;
    case ERROR_NOTICE:
      qdxc_response::DeliverErrorNotice<CQDXInputOrderField>(
          package, source, &CVorelQdxcUserSpi::OnErrRtnOrderInsert);
      return;
    case NOTICE:
      qdxc_response::DeliverNotice<CQDXOrderField>(package, source, &CVorelQdxcUserSpi::OnRtnOrder);
      return;
  }
}

struct TCase {
  TShape shape;
  int occurrences;
  bool chainLast;
  bool withRspInfo;
  bool withSpi;
};

std::string Describe(const TCase& c) {
  return std::string(kShapeNames[c.shape]) + ", " + std::to_string(c.occurrences) +
         " occurrences, chain " + (c.chainLast ? "L" : "C") + (c.withRspInfo ? ", info" : ", no info") +
         (c.withSpi ? ", callback object" : ", none");
}

// The body: occurrences with other fields between them; the first response
// information stands after the first occurrence, a second one later must
// not count.
std::string BodyOf(const TCase& c) {
  std::string body;
  for (int i = 0; i < c.occurrences; ++i) {
    body += Occurrence(c.shape, i);
    if (i == 0 && c.withRspInfo) body += RspInfo(77);
    body += OtherField();
  }
  if (c.withRspInfo) body += RspInfo(c.occurrences == 0 ? 77 : 88);
  return body;
}

// The calls the case must give, as the shapes are defined.
std::vector<TCall> Expected(const TCase& c) {
  std::vector<TCall> calls;
  if (!c.withSpi) return calls;
  const bool takesInfo = c.shape != NOTICE;
  for (int i = 0; i < c.occurrences; ++i) {
    TCall call;
    call.name = kCallbacks[c.shape];
    call.hasRecord = true;
    call.hasRspInfo = takesInfo && c.withRspInfo;
    if (c.shape == ANSWER) {
      call.requestId = kRequestId;
      call.isLast = c.chainLast && i == c.occurrences - 1;
    }
    calls.push_back(call);
  }
  if (c.occurrences == 0 && c.shape != NOTICE) {
    TCall call;
    call.name = kCallbacks[c.shape];
    call.hasRspInfo = c.withRspInfo;
    if (c.shape == ANSWER) {
      call.requestId = kRequestId;
      call.isLast = true;
    }
    calls.push_back(call);
  }
  return calls;
}

TEST(ResponseShapesTest, CaseTable) {
  int cases = 0;
  for (TShape shape : {ANSWER, ERROR_NOTICE, NOTICE}) {
    for (int occurrences : {0, 1, 3}) {
      for (bool chainLast : {true, false}) {
        for (bool withRspInfo : {true, false}) {
          for (bool withSpi : {true, false}) {
            const TCase c{shape, occurrences, chainLast, withRspInfo, withSpi};
            SCOPED_TRACE(Describe(c));
            ++cases;
            CQDXCPackage package;
            Arrive(&package, 0x4001, chainLast ? 'L' : 'C', kRequestId, BodyOf(c));
            CCallbackRecorder recorder;
            CVorelQdxcUserSpi* spi = withSpi ? &recorder : nullptr;
            Deliver(shape, &package, &spi);

            const std::vector<TCall> expected = Expected(c);
            const std::vector<TCall> calls = recorder.Calls();
            ASSERT_EQ(calls.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i) {
              const TCall& got = calls[i];
              EXPECT_EQ(got.name, expected[i].name);
              EXPECT_EQ(got.hasRecord, expected[i].hasRecord) << i;
              if (got.hasRecord) {
                EXPECT_EQ(VolumeOf(shape, got), 100 + static_cast<int>(i));
              }
              EXPECT_EQ(got.hasRspInfo, expected[i].hasRspInfo) << i;
              if (got.hasRspInfo) {
                EXPECT_EQ(got.errorId, 77) << "the first response information counts";
              }
              EXPECT_EQ(got.requestId, expected[i].requestId) << i;
              EXPECT_EQ(got.isLast, expected[i].isLast) << i;
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(cases, 72);
}

// A second occurrence whose header announces more bytes than remain ends the
// walk: the first is the last record of the package.
TEST(ResponseShapesTest, TruncatedSecondOccurrenceEndsThePackage) {
  const std::string truncated = Occurrence(ANSWER, 1).substr(0, 40);
  CQDXCPackage package;
  Arrive(&package, 0x4001, 'L', 5, Occurrence(ANSWER, 0) + truncated);
  CCallbackRecorder recorder;
  CVorelQdxcUserSpi* spi = &recorder;
  Deliver(ANSWER, &package, &spi);
  const std::vector<TCall> calls = recorder.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(VolumeOf(ANSWER, calls[0]), 100);
  EXPECT_TRUE(calls[0].isLast);
}

// A body shorter than the stream: the members it covers are decoded, the
// rest are zero, whatever the record held before.
TEST(ResponseShapesTest, ShortBodyZeroFillsTheRest) {
  CQDXInputOrderField full;
  memset(&full, 0x5a, sizeof full);
  memcpy(full.BrokerID, "9999", 5);
  full.VolumeTotalOriginal = 3;
  // BrokerID, InvestorID and InstrumentID: the first 55 bytes.
  const std::string shortField =
      Field(CQDXInputOrderField::m_Describe.GetFieldID(), Stream(full).substr(0, 55));
  CQDXCPackage package;
  // A whole occurrence first, so the short one reuses a filled record.
  Arrive(&package, 0x4001, 'L', 5, FieldOf(full) + shortField);
  CCallbackRecorder recorder;
  CVorelQdxcUserSpi* spi = &recorder;
  Deliver(ANSWER, &package, &spi);
  const std::vector<TCall> calls = recorder.Calls();
  ASSERT_EQ(calls.size(), 2u);
  const CQDXInputOrderField second = CCallbackRecorder::RecordAs<CQDXInputOrderField>(calls[1]);
  EXPECT_STREQ(second.BrokerID, "9999");
  EXPECT_EQ(second.InstrumentID[0], 0x5a);
  EXPECT_EQ(second.OrderRef[0], 0);
  EXPECT_EQ(second.VolumeTotalOriginal, 0);
  EXPECT_EQ(second.IPAddress[32], 0);
  EXPECT_TRUE(calls[1].isLast);
}

// The callback object is read anew for every occurrence.
TEST(ResponseShapesTest, CallbackObjectReplacedMidPackageTakesTheNextRecord) {
  CCallbackRecorder first;
  CCallbackRecorder second;
  CVorelQdxcUserSpi* spi = &first;
  first.afterCall = [&](const TCall&) { spi = &second; };
  CQDXCPackage package;
  Arrive(&package, 0xf001, 'L', 0, Occurrence(NOTICE, 0) + Occurrence(NOTICE, 1));
  Deliver(NOTICE, &package, &spi);
  ASSERT_EQ(first.Calls().size(), 1u);
  ASSERT_EQ(second.Calls().size(), 1u);
  EXPECT_EQ(VolumeOf(NOTICE, second.Calls()[0]), 101);
}

// With no callback object at any occurrence, an answer makes no call at all.
TEST(ResponseShapesTest, NoCallbackObjectNoNullRecordCall) {
  CQDXCPackage package;
  Arrive(&package, 0x4001, 'L', 1, Occurrence(ANSWER, 0) + RspInfo(3));
  CVorelQdxcUserSpi* spi = nullptr;
  Deliver(ANSWER, &package, &spi);  // nothing to record: must not crash either
  CCallbackRecorder late;
  spi = &late;
  CQDXCPackage empty;
  Arrive(&empty, 0x4001, 'C', 1, "");
  Deliver(ANSWER, &empty, &spi);
  const std::vector<TCall> calls = late.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].hasRecord);
  EXPECT_FALSE(calls[0].hasRspInfo);
  EXPECT_TRUE(calls[0].isLast) << "the call without a record is last whatever the chain";
}

TEST(ResponseShapesTest, ErrorAnswerPassesTheResponseInformation) {
  for (bool withRspInfo : {true, false}) {
    CQDXCPackage package;
    Arrive(&package, 0x1, 'C', 42, withRspInfo ? RspInfo(1004) : "");
    CCallbackRecorder recorder;
    CVorelQdxcUserSpi* spi = &recorder;
    qdxc_response::DeliverErrorAnswer(&package, [&] { return spi; }, &CVorelQdxcUserSpi::OnRspError);
    const std::vector<TCall> calls = recorder.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "OnRspError");
    EXPECT_EQ(calls[0].hasRspInfo, withRspInfo);
    if (withRspInfo) {
      EXPECT_EQ(calls[0].errorId, 1004);
    }
    EXPECT_EQ(calls[0].requestId, 42);
    EXPECT_TRUE(calls[0].isLast);
  }
}

}  // namespace
