/*
 * Tests CQDXCProtocol sitting between a recording lower layer and recorders above it. Incoming
 * windows go through HandlePackage either to the subscriber endpoint of their series or to the
 * package handler, and failures are reported to the event recorder. Publishing reads records from
 * CCachedFlow objects and pushes numbered messages down, in portions, each time PublishSend is
 * called. The fixture attaches the lower layer, the error handler and the package handler in its
 * constructor, so every test starts with the whole path wired. Pushed parses what reached the
 * bottom again, so tests check series, numbers and header fields rather than raw bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MessageRecorders.h"
#include "support/WireBytes.h"
#include "channelprotocol/ProtocolCallback.h"
#include "datastruct/CachedFlow.h"
#include "messageprotocol/QDXCProtocol.h"
#include "messageprotocol/QDXCPubEndPoint.h"
#include "messageprotocol/QDXCSubEndPoint.h"
#include "support/ManualClock.h"
#include "support/PackageBytes.h"
#include "support/StackRecorders.h"
#include "support/StepReactor.h"

namespace {

// The layer under the message protocol: records every window pushed down
// and fails the push with the given index (counted from 0).
class CBottomLayer : public CProtocol {
 public:
  explicit CBottomLayer(CReactor* reactor) : CProtocol(reactor, 0, nullptr, nullptr) {}
  int Push(CPackage* package, CProtocol* /*upper*/) override {
    // attempts counts every call, failed ones included, so failAt = 2 fails the third push and the
    // fourth is attempt 3; the default -1 never matches.
    if (failAt == attempts++) {
      return -1;
    }
    // Builds a std::string from the window's address and length, so the record holds its own copy
    // of the bytes pushed.
    pushed.emplace_back(package->Address(), static_cast<size_t>(package->Length()));
    return 0;
  }
  int failAt = -1;
  int attempts = 0;
  std::vector<std::string> pushed;
};

// Hands packages that no subscriber takes to a session callback recorder.
class CHandlerProbe : public CProtocolCallback {
 public:
  int HandlePackage(CPackage* package, CProtocol* /*protocol*/) override {
    // The cast relies on the message protocol handing CQDXCPackage objects up to its package
    // handler.
    received.push_back(DeliveredOf(static_cast<CQDXCPackage*>(package)));
    return 0;
  }
  std::vector<TDelivered> received;
};

// Only tid, request id, field count and body are set, so any other header value a test checks has
// to come from the protocol.
TMessage Request(unsigned int tid, unsigned int requestId) {
  TMessage m;
  m.tid = tid;
  m.requestId = requestId;
  m.fieldCount = 1;
  // Field 0x0102 carries the request id as 4 big-endian bytes, so a pushed body can be matched to
  // the record it came from.
  m.body = Field(0x0102, BigEndian(requestId, 4));
  return m;
}

class QDXCProtocolTest : public ::testing::Test {
 protected:
  QDXCProtocolTest() {
    // Pushes reach bottom, reported errors reach events, and packages no subscriber takes reach
    // handler; the tests read all three recorders.
    qdxc.AttachLower(&bottom, 1);
    qdxc.SetErrorHandler(&events);
    qdxc.SetPackageHandler(&handler);
  }

  // Offers the bytes to the message protocol as the compression layer does;
  // returns the result and how many bytes stayed unconsumed.
  int Receive(const std::string& bytes, int* left = nullptr) {
    CPackage up;
    FillPackage(up, bytes);
    // A null protocol argument is passed, as the compression layer above would call it.
    const int result = qdxc.HandlePackage(&up, nullptr);
    // up.Length() after the call is what HandlePackage left unconsumed: the whole window when a
    // message is refused.
    if (left != nullptr) *left = up.Length();
    return result;
  }

  void AppendRequests(CCachedFlow* flow, int count) {
    for (int i = 1; i <= count; ++i) {
      // Records get request ids 1..count with tid 0x100A, so a pushed message's requestId tells
      // its position in the flow.
      const std::string record = MessageBytes(Request(0x100A, static_cast<unsigned int>(i)));
      ASSERT_GE(flow->Append(record.data(), static_cast<int>(record.size())), 0);
    }
  }

  // The messages pushed so far, parsed from the bare message bytes.
  std::vector<TMessage> Pushed() {
    std::vector<TMessage> out;
    for (const std::string& bytes : bottom.pushed) {
      TFrame frame;
      frame.type = 2;
      // Each pushed window is wrapped in the shape the session test sees on the wire, a type-2
      // frame whose body starts with bytes 1 and 0, so ParseMessage can read the bare message.
      frame.body = Bytes({1, 0}) + bytes;
      TMessage m;
      // EXPECT rather than ASSERT: a failed parse marks the test failed but still keeps the count
      // of returned messages equal to the pushes.
      EXPECT_TRUE(ParseMessage(frame, &m));
      out.push_back(m);
    }
    return out;
  }

  std::vector<unsigned int> PushedNumbers() {
    std::vector<unsigned int> numbers;
    for (const TMessage& m : Pushed()) numbers.push_back(m.number);
    return numbers;
  }

  // Members are built in declaration order, so clock and reactor exist before bottom, qdxc and
  // events take &reactor.
  CManualClock clock;
  CStepReactor reactor{&clock};
  CBottomLayer bottom{&reactor};
  CCachedFlow flow{false, 0, 10000};
  CQDXCProtocol qdxc{&reactor};
  CEventRecorder events{&reactor};
  CHandlerProbe handler;
};

TEST_F(QDXCProtocolTest, HeaderReserveAddsTheLayersBelow) {
  // The result covers the layers below; here the only one is CBottomLayer, and the full session
  // stack gives 155 for the same call.
  EXPECT_EQ(qdxc.GetHeaderReserve(), 20);
}

TEST(QDXCSubEndPointTest, AcceptsOnlyTheNextNumber) {
  struct Case {
    int count;
    unsigned int number;
    int result;
  };
  // A subscriber that has received count messages takes only count + 1: with 5, number 6 is
  // accepted and 5, 7 and 8 are refused; with 0, only 1 is accepted.
  const Case cases[] = {{5, 6, 0}, {5, 5, -1}, {5, 7, -1}, {5, 8, -1}, {0, 1, 0}, {0, 0, -1}};
  for (const Case& c : cases) {
    CTestSubscriber subscriber(2, c.count);
    CQDXCSubEndPoint endPoint(&subscriber);
    CQDXCPackage package;
    package.SetSequenceNumber(c.number);
    EXPECT_EQ(endPoint.HandlePackage(&package), c.result) << c.count << " " << c.number;
    // A refused package is not delivered at all, not even partially recorded.
    EXPECT_EQ(subscriber.received.size(), c.result == 0 ? 1u : 0u);
  }
}

TEST_F(QDXCProtocolTest, SubscribedSeriesIsDeliveredInSequenceAndAGapEndsTheStream) {
  // A series-2 subscriber that has already received 5 messages, so 6 is the next number it
  // accepts.
  CTestSubscriber subscriber(2, 5);
  qdxc.RegisterSubscriber(&subscriber);

  EXPECT_EQ(Receive(MessageBytes(Numbered(2, 6))), 0);
  ASSERT_EQ(subscriber.received.size(), 1u);
  EXPECT_EQ(subscriber.received[0].number, 6u);
  // Accepting a message raises the subscriber's count from 5 to 6.
  EXPECT_EQ(subscriber.GetReceivedCount(), 6);

  int left = 0;
  const std::string gap = MessageBytes(Numbered(2, 8));
  // Number 8 skips 7: the window is refused with -1, left unconsumed, not handed to the package
  // handler, and event 0x1001 is reported with 0.
  EXPECT_EQ(Receive(gap, &left), -1);
  EXPECT_EQ(left, static_cast<int>(gap.size()));  // not consumed
  EXPECT_EQ(subscriber.received.size(), 1u);
  EXPECT_TRUE(handler.received.empty());
  EXPECT_EQ(events.events, (std::vector<std::pair<int, unsigned int>>{{0x1001, 0}}));
}

TEST_F(QDXCProtocolTest, UnsubscribedSeriesAndSeries0GoToThePackageHandler) {
  // Only series 1 has a subscriber, so series 0 and series 3 have no endpoint and go to the
  // package handler.
  CTestSubscriber subscriber(1, 0);
  qdxc.RegisterSubscriber(&subscriber);
  EXPECT_EQ(Receive(MessageBytes(Numbered(0, 0))), 0);
  EXPECT_EQ(Receive(MessageBytes(Numbered(3, 77))), 0);
  // Without an endpoint no sequence check happens, so 77 followed by 5 are both passed on.
  EXPECT_EQ(Receive(MessageBytes(Numbered(3, 5))), 0);  // whatever its number
  ASSERT_EQ(handler.received.size(), 3u);
  EXPECT_EQ(handler.received[0].series, 0);
  EXPECT_EQ(handler.received[1].number, 77u);
  EXPECT_EQ(handler.received[2].number, 5u);
  EXPECT_TRUE(subscriber.received.empty());
  EXPECT_TRUE(events.events.empty());
}

TEST_F(QDXCProtocolTest, ContentLengthMismatchIsReportedAndNothingDelivered) {
  const std::string whole = MessageBytes(Request(0x100A, 1));
  int left = 0;
  // One extra byte makes the content length disagree with the window: -2, nothing consumed, event
  // 0xA001.
  EXPECT_EQ(Receive(whole + "x", &left), -2);
  EXPECT_EQ(left, static_cast<int>(whole.size()) + 1);
  // One byte short fails the same way, giving the second 0xA001 event.
  EXPECT_EQ(Receive(whole.substr(0, whole.size() - 1)), -2);
  EXPECT_TRUE(handler.received.empty());
  EXPECT_EQ(events.events, (std::vector<std::pair<int, unsigned int>>{{0xA001, 0}, {0xA001, 0}}));
}

TEST_F(QDXCProtocolTest, ShortWindowIsDroppedWithoutEvent) {
  // 19 bytes, one fewer than the 20-byte message header counted in the largest-record test,
  // returns 0 with neither delivery nor event.
  EXPECT_EQ(Receive(std::string(19, '\0')), 0);
  EXPECT_TRUE(handler.received.empty());
  EXPECT_TRUE(events.events.empty());
}

TEST_F(QDXCProtocolTest, FirstSubscriberOfASeriesStaysAndUnregisteringRemovesIt) {
  CTestSubscriber first(2, 0);
  CTestSubscriber second(2, 0);
  qdxc.RegisterSubscriber(&first);
  // A second subscriber for series 2 does not replace the first one's endpoint.
  qdxc.RegisterSubscriber(&second);
  EXPECT_EQ(qdxc.GetSubEndPoint(2)->GetSubscriber(), &first);
  // Unregistering the subscriber that never got the endpoint still removes the endpoint of its
  // series.
  qdxc.UnRegisterSubscriber(&second);
  EXPECT_EQ(qdxc.GetSubEndPoint(2), nullptr);
  // With no endpoint left, a series-2 message reaches the package handler and the first subscriber
  // gets nothing.
  EXPECT_EQ(Receive(MessageBytes(Numbered(2, 1))), 0);
  EXPECT_EQ(handler.received.size(), 1u);
  EXPECT_TRUE(first.received.empty());
}

TEST_F(QDXCProtocolTest, PhaseGoesToEverySubscriberInSeriesOrder) {
  std::vector<unsigned short> order;
  // Logs its own series each time a phase reaches it, to record the order in which subscribers are
  // called.
  struct COrdered : CTestSubscriber {
    COrdered(unsigned short s, std::vector<unsigned short>* o) : CTestSubscriber(s, 3), log(o) {}
    void SetCommPhaseNo(unsigned short phase) override {
      log->push_back(GetSequenceSeries());
      CTestSubscriber::SetCommPhaseNo(phase);
    }
    std::vector<unsigned short>* log;
  };
  COrdered s3(3, &order), s1(1, &order), s4(4, &order), s2(2, &order);
  // Registered in series order 3, 1, 4, 2; the phase still reaches them as 1, 2, 3, 4.
  for (COrdered* s : {&s3, &s1, &s4, &s2}) qdxc.RegisterSubscriber(s);
  qdxc.SetCommPhaseNo(9000);
  EXPECT_EQ(order, (std::vector<unsigned short>{1, 2, 3, 4}));
  EXPECT_EQ(s2.phases, std::vector<unsigned short>{9000});
}

TEST_F(QDXCProtocolTest, PublishesInPortionsOf40NumberedFromTheFlowPosition) {
  // 100 records against a portion of at most 40 per call: 40, 40, 20, then 0 once the flow is
  // drained.
  AppendRequests(&flow, 100);
  qdxc.Publish(&flow, 1, 0);
  EXPECT_EQ(qdxc.PublishSend(), 40);
  // The pushes happen inside PublishSend, before it returns.
  EXPECT_EQ(bottom.pushed.size(), 40u);
  EXPECT_EQ(qdxc.PublishSend(), 40);
  EXPECT_EQ(qdxc.PublishSend(), 20);
  EXPECT_EQ(qdxc.PublishSend(), 0);

  std::vector<TMessage> sent = Pushed();
  ASSERT_EQ(sent.size(), 100u);
  for (unsigned int i = 0; i < 100; ++i) {
    const TMessage& m = sent[i];
    EXPECT_EQ(m.series, 1);
    // Message numbers run from 1 because publishing started at flow position 0.
    EXPECT_EQ(m.number, i + 1);
    EXPECT_EQ(m.requestId, i + 1);  // the record's own header fields stay
    EXPECT_EQ(m.tid, 0x100Au);
    // Version 17 and chain 'L' are expected on every pushed message even though Request sets
    // neither.
    EXPECT_EQ(m.version, 17);
    EXPECT_EQ(m.chain, 'L');
    EXPECT_EQ(m.fieldCount, 1);
    EXPECT_EQ(m.body, Field(0x0102, BigEndian(i + 1, 4)));
  }
}

TEST_F(QDXCProtocolTest, PublishingAgainMovesTheReaderAndIgnoresTheNewFlow) {
  CCachedFlow other(false, 0, 10000);
  AppendRequests(&flow, 12);
  AppendRequests(&other, 30);
  // The first pass sends all 12 records, numbered 1..12.
  qdxc.Publish(&flow, 1, 0);
  ASSERT_EQ(qdxc.PublishSend(), 12);
  // Publishing series 1 again at position 10 keeps the original flow and rereads from record 11,
  // so only records 11 and 12 go out; the 30 records of other are never sent.
  qdxc.Publish(&other, 1, 10);
  EXPECT_EQ(qdxc.PublishSend(), 2);
  std::vector<unsigned int> numbers = PushedNumbers();
  ASSERT_EQ(numbers.size(), 14u);
  EXPECT_EQ(numbers[12], 11u);
  EXPECT_EQ(numbers[13], 12u);
  EXPECT_EQ(Pushed()[12].requestId, 11u);
}

TEST_F(QDXCProtocolTest, FailedSendEndsThePassAndItsPackageIsLost) {
  AppendRequests(&flow, 5);
  // 5 records on series 4, with the third push made to fail.
  qdxc.Publish(&flow, 4, 0);
  bottom.failAt = 2;
  // The pass stops at the failure after 2 sends; number 3 is not sent again.
  EXPECT_EQ(qdxc.PublishSend(), 2);
  // The next pass resumes after the lost record, sending 4 and 5.
  EXPECT_EQ(qdxc.PublishSend(), 2);
  EXPECT_EQ(PushedNumbers(), (std::vector<unsigned int>{1, 2, 4, 5}));
  EXPECT_EQ(Pushed()[2].series, 4);
}

TEST_F(QDXCProtocolTest, RecordThatIsNoWholeMessageIsSkipped) {
  const std::string good = MessageBytes(Request(0x100A, 1));
  // The 12-byte record is too short for a message and the longer one has two bytes more than its
  // message.
  const std::string shortRecord = good.substr(0, 12);
  const std::string longer = good + "zz";
  for (const std::string* r : {&good, &shortRecord, &longer, &good}) {
    ASSERT_GE(flow.Append(r->data(), static_cast<int>(r->size())), 0);
  }
  qdxc.Publish(&flow, 1, 0);
  // The two malformed records are skipped but still use their numbers: pushed numbers are 1 and 4,
  // and the count returned is only what was sent.
  EXPECT_EQ(qdxc.PublishSend(), 2);
  EXPECT_EQ(PushedNumbers(), (std::vector<unsigned int>{1, 4}));
}

TEST_F(QDXCProtocolTest, LargestRecordALinkBodyCarriesIsPublished) {
  TMessage big = Request(0x100A, 1);
  // The body field holds 4070 bytes; with its 4-byte field header and the 20-byte message header
  // the record is 4094 bytes.
  big.body = Field(0x0102, std::string(4094 - 20 - 4, 'b'));
  const std::string record = MessageBytes(big);
  ASSERT_EQ(record.size(), 4094u);
  ASSERT_GE(flow.Append(record.data(), static_cast<int>(record.size())), 0);
  qdxc.Publish(&flow, 1, 0);
  // A record of that size is still sent as one message with its body intact.
  EXPECT_EQ(qdxc.PublishSend(), 1);
  ASSERT_EQ(Pushed().size(), 1u);
  EXPECT_EQ(Pushed()[0].body, big.body);
}

TEST_F(QDXCProtocolTest, NewPhaseOfTheFlowRestartsNumbering) {
  AppendRequests(&flow, 3);
  qdxc.Publish(&flow, 1, 0);
  ASSERT_EQ(qdxc.PublishSend(), 3);
  // A new phase on the flow restarts numbering, so the two new records go out as 1 and 2 after 1,
  // 2, 3.
  flow.SetCommPhaseNo(7);
  AppendRequests(&flow, 2);
  EXPECT_EQ(qdxc.PublishSend(), 2);
  EXPECT_EQ(PushedNumbers(), (std::vector<unsigned int>{1, 2, 3, 1, 2}));
}

TEST_F(QDXCProtocolTest, SeriesArePublishedInSeriesOrder) {
  CCachedFlow dialog(false, 0, 10000);
  CCachedFlow query(false, 0, 10000);
  AppendRequests(&dialog, 1);
  AppendRequests(&query, 1);
  // Series 4 is published before series 1, yet one pass sends series 1 first.
  qdxc.Publish(&query, 4, 0);
  qdxc.Publish(&dialog, 1, 0);
  EXPECT_EQ(qdxc.PublishSend(), 2);
  std::vector<TMessage> sent = Pushed();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].series, 1);
  EXPECT_EQ(sent[1].series, 4);
}

TEST_F(QDXCProtocolTest, UnPublishAndClearRemoveEndPoints) {
  AppendRequests(&flow, 1);
  CTestSubscriber subscriber(3, 0);
  qdxc.Publish(&flow, 1, 0);
  qdxc.Publish(&flow, 4, 0);
  qdxc.RegisterSubscriber(&subscriber);
  // UnPublish removes only the endpoint of series 4; series 1 stays.
  qdxc.UnPublish(4);
  EXPECT_EQ(qdxc.GetPubEndPoint(4), nullptr);
  ASSERT_NE(qdxc.GetPubEndPoint(1), nullptr);
  // Clear drops the remaining publishing endpoint and the subscriber endpoint.
  qdxc.Clear();
  EXPECT_EQ(qdxc.GetPubEndPoint(1), nullptr);
  EXPECT_EQ(qdxc.GetSubEndPoint(3), nullptr);
  // With no publishing endpoint the flow's record is never sent.
  EXPECT_EQ(qdxc.PublishSend(), 0);
  EXPECT_TRUE(bottom.pushed.empty());
}

}  // namespace
