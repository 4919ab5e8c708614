// The message session end to end over a loopback TCP connection, against a
// front written from the byte layouts. The test drives the reactor's loop
// passes itself, so each pass can be checked on its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoopbackFront.h"
#include "MessageRecorders.h"
#include "support/WireBytes.h"
#include "datastruct/CachedFlow.h"
#include "event/SelectReactor.h"
#include "messageprotocol/QDXCSession.h"
#include "network/Channel.h"
#include "support/StackRecorders.h"

namespace {

// Exposes RunPass so a test can run exactly one loop pass; Create is never called, so no reactor
// thread runs.
class CDrivenReactor : public CSelectReactor {
 public:
  void Pass() { RunPass(); }
};

class QDXCLoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp skips the test body when the loopback pair could not be set up.
    ASSERT_TRUE(front.Ready());
    channel = front.TakeChannel();
    session = new CQDXCSession(&reactor, channel);
    session->SetCallback(&owner);
    reactor.RegisterIO(session);
  }
  void TearDown() override {
    // A recorded loss means the session deletes itself, which the extra pass carries out;
    // otherwise the test deletes it.
    if (!owner.calls.empty()) {
      reactor.Pass();  // takes the session's own deletion event
    } else {
      delete session;
    }
  }

  void AppendRequests(CCachedFlow* flow, int count) {
    for (int i = 0; i < count; ++i) {
      TMessage m;
      m.tid = 0x100A;
      // Request ids continue from the flow's count, so successive calls number the records 1, 2,
      // 3...
      m.requestId = static_cast<unsigned int>(flow->GetCount() + 1);
      m.fieldCount = 1;
      m.body = Field(0x0102, BigEndian(m.requestId, 4));
      const std::string record = MessageBytes(m);
      ASSERT_GE(flow->Append(record.data(), static_cast<int>(record.size())), 0);
    }
  }
  // Passes until done() holds or the session is lost, at most a few seconds.
  template <class Done>
  void PassUntil(Done done) {
    // At most 3000 passes; a recorded loss also stops the loop.
    for (int i = 0; i < 3000 && !done() && owner.calls.empty(); ++i) reactor.Pass();
  }

  CLoopbackFront front;
  CDrivenReactor reactor;
  CChannel* channel = nullptr;
  CQDXCSession* session = nullptr;
  CSessionRecorder owner;
};

TEST_F(QDXCLoopbackTest, FirstBytesAreTheWriteTimeOutControlPackage) {
  session->SetHeartbeatTimeout(120);
  std::vector<TFrame> frames = front.ReadFrames(1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].type, 0);
  EXPECT_EQ(frames[0].tag, 7);
  // The extension holds 39 as four big-endian bytes, the same value that XMPSessionTest expects
  // from a heartbeat time-out of 120.
  EXPECT_EQ(frames[0].extensionData, Bytes({0, 0, 0, 39}));
  EXPECT_EQ(frames[0].body, "");
}

TEST_F(QDXCLoopbackTest, HundredRecordsGoOutAs40And40And20NumberedFrom1) {
  CCachedFlow flow(false, 0, 10000);
  AppendRequests(&flow, 100);
  session->Publish(&flow, 1, 0);
  std::vector<TMessage> all;
  // Each pass sends at most 40 records, so 100 go out as 40, 40 and 20; the last pass checks that
  // nothing more follows.
  for (size_t portion : {40u, 40u, 20u, 0u}) {
    reactor.Pass();
    // When no frame is expected, a 50 ms wait is enough and keeps the test short.
    std::vector<TMessage> got = MessagesOf(front.ReadFrames(portion, portion == 0 ? 50 : 5000));
    EXPECT_EQ(got.size(), portion);
    all.insert(all.end(), got.begin(), got.end());
  }
  ASSERT_EQ(all.size(), 100u);
  for (unsigned int i = 0; i < 100; ++i) {
    EXPECT_EQ(all[i].series, 1);
    EXPECT_EQ(all[i].number, i + 1);
    EXPECT_EQ(all[i].requestId, i + 1);
    EXPECT_EQ(all[i].body, Field(0x0102, BigEndian(i + 1, 4)));
  }
  EXPECT_TRUE(front.FramingOk());
  // Nothing is left half-framed on the front's side.
  EXPECT_TRUE(front.Pending().empty());
}

TEST_F(QDXCLoopbackTest, AnswersReachSubscriberAndCallbackAndAGapEndsTheSession) {
  // The subscriber takes series 2 and already counts 5, so number 6 is the next one it accepts.
  CTestSubscriber subscriber(2, 5);
  CCallbackRecorder callback;
  session->RegisterSubscriber(&subscriber);
  session->RegisterPackageHandler(&callback);
  // A zero-compressed answer of series 0, transaction 0x3000, one field
  // 0010 0004 00000000, written out by hand.
  const std::string compressed = CompressedFrame(
      3, Bytes({0x11, 0x4C, 0xE4, 0x30, 0xE6, 0x01, 0xE1, 0x08, 0xE5, 0x10, 0xE1, 0x04, 0xE4}));
  ASSERT_TRUE(front.Send(compressed + MessageFrame(Numbered(3, 9)) + MessageFrame(Numbered(2, 6))));
  PassUntil([&] { return subscriber.received.size() == 1; });
  // The callback gets the compressed answer and the series-3 package; the series-2 package goes to
  // the subscriber instead.
  ASSERT_EQ(callback.received.size(), 2u);
  EXPECT_EQ(callback.received[0], (TDelivered{0, 0, 0x3000, Field(0x0010, BigEndian(0, 4))}));
  EXPECT_EQ(callback.received[1].series, 3);
  EXPECT_EQ(callback.received[1].number, 9u);
  ASSERT_EQ(subscriber.received.size(), 1u);
  EXPECT_EQ(subscriber.received[0].number, 6u);

  // Number 8 skips 7 in series 2, so the gap ends the session; neither the series-0 package nor
  // the late 7 is delivered.
  ASSERT_TRUE(front.Send(MessageFrame(Numbered(2, 8)) + MessageFrame(Numbered(0, 1)) +
                         MessageFrame(Numbered(2, 7))));
  PassUntil([] { return false; });
  EXPECT_EQ(owner.calls, std::vector<std::string>{"lost 4097"});
  EXPECT_EQ(subscriber.received.size(), 1u);
  EXPECT_EQ(callback.received.size(), 2u);
  // Drains the connection until the library's end closes.
  front.ReadUntilClosed();
}

TEST_F(QDXCLoopbackTest, OrderlyDisconnectSendsWhatIsPending) {
  CCachedFlow flow(false, 0, 10000);
  AppendRequests(&flow, 3);
  session->Publish(&flow, 1, 0);
  // Reason 0 still sends the three published records before closing, as sent[2].number == 3 shows.
  session->Disconnect(0);
  std::vector<TMessage> sent = MessagesOf(front.ReadUntilClosed());
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].number, 3u);
  EXPECT_EQ(owner.calls, std::vector<std::string>{"lost 0"});
}

TEST_F(QDXCLoopbackTest, DisconnectForReadErrorSendsNothingMore) {
  CCachedFlow flow(false, 0, 10000);
  AppendRequests(&flow, 3);
  session->Publish(&flow, 1, 0);
  // With reason 0x1001 (4097) the pending records are dropped and the connection just closes.
  session->Disconnect(0x1001);
  reactor.Pass();
  EXPECT_TRUE(front.ReadUntilClosed().empty());
  EXPECT_TRUE(front.Pending().empty());
  EXPECT_EQ(owner.calls, std::vector<std::string>{"lost 4097"});
}

}  // namespace
