/*
 * Tests CQDXCSession, whose stack of message, compression, link and channel layers is fed and
 * watched through a scripted channel. Receive queues input bytes and calls HandleInput; Sent takes
 * what was written, clears it and splits it into frames; AskIds calls GetIds, which also publishes
 * one portion when nothing waits to be written. Session results reach CSessionRecorder as strings
 * such as "lost N" or "warning N M", and packages no subscriber takes reach CCallbackRecorder with
 * the session. After a disconnect a reactor step destroys the channel, and the fixture then skips
 * deleting the session itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MessageRecorders.h"
#include "support/WireBytes.h"
#include "channelprotocol/ChannelProtocol.h"
#include "compressprotocol/CompressProtocol.h"
#include "datastruct/CachedFlow.h"
#include "linkprotocol/XMPProtocol.h"
#include "messageprotocol/QDXCPackage.h"
#include "messageprotocol/QDXCProtocol.h"
#include "messageprotocol/QDXCSession.h"
#include "support/ManualClock.h"
#include "support/ScriptedChannel.h"
#include "support/StackRecorders.h"
#include "support/StepReactor.h"

namespace {

// The record gets tid 0x100A and the given request id; every other message value is left as
// TMessage defaults.
std::string Record(unsigned int requestId) {
  TMessage m;
  m.tid = 0x100A;
  m.requestId = requestId;
  return MessageBytes(m);
}

class QDXCSessionTest : public ::testing::Test {
 protected:
  QDXCSessionTest() {
    // deleted turns true when the channel is destroyed, which after a disconnect follows on a
    // reactor step.
    channel->WatchDestruction(&deleted);
    session->SetCallback(&owner);
    session->RegisterPackageHandler(&callback);
  }
  ~QDXCSessionTest() override {
    // Deletes the session only if the disconnect path has not already destroyed the channel.
    if (!deleted) delete session;
  }

  void Receive(const std::string& bytes) {
    channel->AddInput(bytes);
    session->HandleInput();
  }
  void Append(CCachedFlow* flow, int count) {
    for (int i = 0; i < count; ++i) {
      // Request ids continue from the flow's count, so across calls each record's request id
      // equals its position from 1.
      const std::string record = Record(static_cast<unsigned int>(flow->GetCount() + 1));
      ASSERT_GE(flow->Append(record.data(), static_cast<int>(record.size())), 0);
    }
  }
  // The messages written to the channel so far (consumed from the record).
  std::vector<TMessage> Sent() {
    std::string written = channel->Written();
    // Clearing the record makes each Sent call return only what was written since the previous
    // one.
    channel->ClearWritten();
    TFrameSplit split = SplitFrames(&written);
    EXPECT_TRUE(split.ok);
    // Any leftover after splitting is a partial frame and fails the test.
    EXPECT_TRUE(written.empty()) << "a partial frame";
    std::vector<TMessage> out;
    for (const TFrame& frame : split.frames) {
      TMessage m;
      EXPECT_TRUE(ParseMessage(frame, &m));
      out.push_back(m);
    }
    return out;
  }
  void AskIds(int* readId = nullptr, int* writeId = nullptr) {
    int r = 0, w = 0;
    // Called for its effect on publishing as well as for the ids it returns.
    session->GetIds(&r, &w);
    if (readId) *readId = r;
    if (writeId) *writeId = w;
  }

  CManualClock clock;
  CStepReactor reactor{&clock};
  CScriptedChannel* channel = new CScriptedChannel;
  bool deleted = false;
  // channel and deleted are declared before session, so both exist when the session is built
  // around the channel.
  CQDXCSession* session = new CQDXCSession(&reactor, channel);
  CSessionRecorder owner;
  CCallbackRecorder callback;
};

TEST_F(QDXCSessionTest, BuildsTheTradingStack) {
  // The stack reserves 155 header bytes, and a new package's buffer is 4155 bytes, 4000 beyond
  // that reserve.
  EXPECT_EQ(session->GetQDXCProtocol()->GetHeaderReserve(), 155);
  EXPECT_EQ(session->GetQDXCProtocol()->GetActiveID(), 1u);
  EXPECT_EQ(session->GetCompressProtocol()->GetActiveID(), 2u);
  CQDXCPackage* package = session->CreatePackage();
  EXPECT_EQ(package->GetPackageBuffer()->Length(), 4155);
  package->Release();
  session->SetVersion(17);
  EXPECT_EQ(session->GetVersion(), 17);
}

TEST_F(QDXCSessionTest, RequestSentDirectlyIsFramedByEveryLayer) {
  CQDXCPackage* package = session->CreatePackage();
  package->PreparePackage(0x100A, 'L', 17);
  package->SetRequestId(3);
  memcpy(package->AllocField(0x0102, 2), "\x01\x02", 2);
  ASSERT_EQ(session->SendRequestPackage(package), 0);
  package->Release();
  const std::string message = Bytes({0x11, 0x4C, 0, 0, 0, 0, 0x10, 0x0A, 0,    0, 0, 0, 0,
                                     1,    0,    6, 0, 0, 0, 3,    0x01, 0x02, 0, 2, 1, 2});
  // The channel holds only this one frame: six bytes added below the message protocol, then the 26
  // message bytes.
  EXPECT_EQ(channel->Written(), Bytes({2, 0, 0, 28, 1, 0}) + message);
}

TEST_F(QDXCSessionTest, IdleChannelPublishesOnePortionEachTimeIdsAreAsked) {
  CCachedFlow flow(false, 0, 10000);
  Append(&flow, 100);
  session->Publish(&flow, 1, 0);
  // Each GetIds call on an idle channel sends one portion: 40, 40, 20, then nothing once the flow
  // is drained.
  const size_t portions[] = {40, 40, 20, 0};
  unsigned int next = 1;
  for (size_t portion : portions) {
    AskIds();
    std::vector<TMessage> sent = Sent();
    ASSERT_EQ(sent.size(), portion);
    for (const TMessage& m : sent) {
      EXPECT_EQ(m.series, 1);
      EXPECT_EQ(m.number, next);
      EXPECT_EQ(m.requestId, next);
      ++next;
    }
  }
}

TEST_F(QDXCSessionTest, NothingIsPublishedWhileBytesWaitToBeWritten) {
  CCachedFlow flow(false, 0, 10000);
  Append(&flow, 3);
  session->Publish(&flow, 1, 0);
  channel->SetWriteLimit(0);  // the socket takes nothing
  int readId = 0, writeId = 0;
  AskIds(&readId, &writeId);
  EXPECT_EQ(writeId, 900);  // the three packages wait in the queue
  // Two more records are appended while the first three still wait, and asking ids again must not
  // publish them.
  Append(&flow, 2);
  AskIds(&readId, &writeId);
  channel->SetWriteLimit(-1);
  // HandleOutput flushes only the three queued packages; the two new ones go out at the next
  // GetIds.
  session->HandleOutput();
  EXPECT_EQ(Sent().size(), 3u);
  AskIds();
  EXPECT_EQ(Sent().size(), 2u);
}

TEST_F(QDXCSessionTest, SubscriberGetsTheNextNumberAndAGapEndsTheSession) {
  CTestSubscriber subscriber(2, 5);
  session->RegisterSubscriber(&subscriber);
  // Four frames in one read: number 6 is accepted, number 8 is a gap, and the two frames after the
  // gap are never processed.
  Receive(MessageFrame(Numbered(2, 6)) + MessageFrame(Numbered(2, 8)) +
          MessageFrame(Numbered(0, 1)) + MessageFrame(Numbered(2, 7)));
  ASSERT_EQ(subscriber.received.size(), 1u);
  EXPECT_EQ(subscriber.received[0].number, 6u);
  EXPECT_EQ(subscriber.received[0].body, Numbered(2, 6).body);
  EXPECT_TRUE(callback.received.empty()) << "nothing behind the gap is delivered";
  // The gap ends the session with 4097, the 0x1001 event the message protocol reports for a gap.
  EXPECT_EQ(owner.calls, std::vector<std::string>{"lost 4097"});
  // The channel, and the session with it, is destroyed on the next reactor step, not inside
  // HandleInput.
  reactor.Step();
  EXPECT_TRUE(deleted);
}

TEST_F(QDXCSessionTest, PackagesWithoutSubscriberReachTheCallback) {
  CTestSubscriber subscriber(1, 0);
  session->RegisterSubscriber(&subscriber);
  Receive(MessageFrame(Numbered(0, 0)) + MessageFrame(Numbered(3, 44)) +
          MessageFrame(Numbered(1, 1)));
  // Series 0 and series 3 have no subscriber and reach the callback; the series-1 frame goes to
  // its subscriber.
  ASSERT_EQ(callback.received.size(), 2u);
  EXPECT_EQ(callback.received[0].series, 0);
  EXPECT_EQ(callback.received[1].number, 44u);
  EXPECT_EQ(callback.sessions[0], session);
  EXPECT_EQ(subscriber.received.size(), 1u);
  EXPECT_TRUE(owner.calls.empty());
}

TEST_F(QDXCSessionTest, NothingIsDeliveredAfterTheOwnerDisconnectsInACallback) {
  // Disconnects from inside the first delivery, so the remaining frames of the same read must not
  // be delivered.
  struct CClosingCallback : CCallbackRecorder {
    int HandlePackage(CQDXCPackage* package, CQDXCSession* s) override {
      CCallbackRecorder::HandlePackage(package, s);
      s->Disconnect(0);
      return 0;
    }
  } closing;
  session->RegisterPackageHandler(&closing);
  CTestSubscriber subscriber(1, 0);
  session->RegisterSubscriber(&subscriber);
  Receive(MessageFrame(Numbered(0, 1)) + MessageFrame(Numbered(0, 2)) +
          MessageFrame(Numbered(1, 1)));
  EXPECT_EQ(closing.received.size(), 1u);
  EXPECT_TRUE(subscriber.received.empty());
  // A disconnect with reason 0 is reported as "lost 0".
  EXPECT_EQ(owner.calls, std::vector<std::string>{"lost 0"});
}

TEST_F(QDXCSessionTest, WithoutCallbackPackagesAreDroppedAndConsumed) {
  // With no package handler, unclaimed packages are dropped rather than kept.
  session->RegisterPackageHandler(nullptr);
  CTestSubscriber subscriber(1, 0);
  session->RegisterSubscriber(&subscriber);
  Receive(MessageFrame(Numbered(3, 1)) + MessageFrame(Numbered(1, 1)));
  EXPECT_EQ(subscriber.received.size(), 1u);
  // The channel package is empty afterwards: the dropped frame was consumed and the frame after it
  // still reached its subscriber.
  EXPECT_EQ(session->GetChannelProtocol()->GetChannelPackage()->Length(), 0);
}

TEST_F(QDXCSessionTest, CompressedAnswerIsDeliveredExpanded) {
  TMessage answer = Numbered(0, 0);
  answer.body = Field(0x0010, Bytes({0x41, 0, 0, 0, 0xE5, 0x42}));
  // 11 4C 0000 00003000 00000000 0001 000A 00000000 | 0010 0006 41 000000 E5 42,
  // zero-compressed by hand: a run of n zeros is E0+n, a byte E0..EF is
  // escaped with E0.
  Receive(CompressedFrame(3, Bytes({0x11, 0x4C, 0xE4, 0x30, 0xE6, 0x01, 0xE1, 0x0A, 0xE5, 0x10,
                                    0xE1, 0x06, 0x41, 0xE3, 0xE0, 0xE5, 0x42})));
  // The compressed answer is expanded before delivery, so tid and body match the uncompressed
  // message.
  ASSERT_EQ(callback.received.size(), 1u);
  EXPECT_EQ(callback.received[0].tid, 0x3000u);
  EXPECT_EQ(callback.received[0].body, answer.body);
  EXPECT_TRUE(owner.calls.empty());
}

TEST_F(QDXCSessionTest, MalformedMessageDisconnectsWithA001) {
  TMessage m = Numbered(0, 1);
  std::string bytes = MessageBytes(m);
  bytes[15] = static_cast<char>(bytes[15] + 1);  // content length one more than the body
  Receive(CompressedFrame(0, bytes));
  EXPECT_TRUE(callback.received.empty());
  // 40961 is 0xA001, the event the message protocol reports for a content-length mismatch.
  EXPECT_EQ(owner.calls, std::vector<std::string>{"lost 40961"});
}

TEST_F(QDXCSessionTest, HeartbeatWarningGoesToTheSessionCallback) {
  session->SetHeartbeatTimeout(120);
  // Each one-second step lets the reactor check the heartbeat against the 120-second timeout.
  for (int i = 0; i < 61; ++i) {
    clock.AdvanceMs(1000);
    reactor.Step();
  }
  // After 61 seconds exactly one warning has been reported, carrying 61, and the session is still
  // connected.
  EXPECT_EQ(owner.calls, std::vector<std::string>{"warning 8449 61"});
  EXPECT_FALSE(session->IsDisconnected());
}

TEST_F(QDXCSessionTest, LinkFailuresDisconnectWithTheirEventId) {
  Receive(Bytes({2, 1, 0, 0}));  // extension length 1 is invalid
  // A link-layer failure ends the session with its own event id.
  EXPECT_EQ(owner.calls, std::vector<std::string>{"lost 8195"});
}

TEST_F(QDXCSessionTest, OrderlyDisconnectSendsWhatIsPendingFirst) {
  CCachedFlow dialog(false, 0, 10000);
  CCachedFlow query(false, 0, 10000);
  Append(&dialog, 45);
  Append(&query, 2);
  session->Publish(&dialog, 1, 0);
  session->Publish(&query, 4, 0);
  CTestSubscriber subscriber(2, 0);
  session->RegisterSubscriber(&subscriber);
  // An orderly disconnect first runs one publishing pass: at most 40 per series, so 40 of the 45
  // dialog records and both query records, 42 in all, series 1 first.
  session->Disconnect(0);
  std::vector<TMessage> sent = Sent();
  ASSERT_EQ(sent.size(), 42u);  // up to 40 per series
  EXPECT_EQ(sent[39].number, 40u);
  EXPECT_EQ(sent[40].series, 4);
  // The channel is disconnected only after the pending packages have been written.
  EXPECT_EQ(channel->Calls().back(), "disconnect");
  EXPECT_EQ(owner.calls, std::vector<std::string>{"lost 0"});
  // The disconnect also removes the publishing and subscriber endpoints.
  EXPECT_EQ(session->GetQDXCProtocol()->GetPubEndPoint(1), nullptr);
  EXPECT_EQ(session->GetQDXCProtocol()->GetSubEndPoint(2), nullptr);
  reactor.Step();
  EXPECT_TRUE(deleted);
}

TEST_F(QDXCSessionTest, DisconnectForAFailureSendsNothingMore) {
  CCachedFlow dialog(false, 0, 10000);
  Append(&dialog, 5);
  session->Publish(&dialog, 1, 0);
  // A disconnect with a nonzero reason writes none of the five published records.
  session->Disconnect(0x1001);
  EXPECT_EQ(channel->Written(), "");
  int readId = -1, writeId = -1;
  AskIds(&readId, &writeId);
  // Asking ids afterwards does not publish either.
  EXPECT_EQ(channel->Written(), "");
  EXPECT_EQ(owner.calls, std::vector<std::string>{"lost 4097"});
}

}  // namespace
