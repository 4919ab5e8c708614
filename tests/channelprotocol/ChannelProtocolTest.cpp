/*
 * Tests CChannelProtocol against a scripted channel. Reads collect bytes in a 64-byte buffer, from
 * which a length-prefixed layer above takes whole packages. Pushes go through a write queue that
 * is flushed in bounded pieces. The fixture wires that layer above the protocol and records what
 * reaches the top and which error events are raised. Further cases cover datagram channels, which
 * neither keep partial bytes nor queue writes, and pushes from several threads racing the flushing
 * thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "channelprotocol/ChannelProtocol.h"
#include "channelprotocol/SessionEvents.h"
#include "event/SelectReactor.h"
#include "support/PackageBytes.h"
#include "support/ScriptedChannel.h"
#include "support/StackRecorders.h"

namespace {

// Takes what comes up as packages of a 1-byte length and that many bytes.
class CLengthPackage : public CPackage {
 public:
  // Returns -1 until the bytes hold a whole package. Then it keeps only that package, drops its
  // length byte and reports the bytes used: 05 a b c d e f gives 6 and the body "abcde".
  int ValidPackage() override {
    if (Length() < 1) {
      return -1;
    }
    // The unsigned cast keeps lengths 128 to 255 positive: 0xFF gives a total of 256.
    const int total = 1 + static_cast<unsigned char>(Address()[0]);
    if (Length() < total) {
      return -1;
    }
    Truncate(total);
    Pop(1);
    return total;
  }
};

class CLengthLayer : public CProtocol {
 public:
  explicit CLengthLayer(CReactor* reactor)
      : CProtocol(reactor, 0, new CLengthPackage, new CLengthPackage) {}
};

// The length is a single char, so bodies must stay under 256 bytes.
std::string Framed(const std::string& body) {
  return std::string(1, static_cast<char>(body.size())) + body;
}

class ChannelProtocolTest : public ::testing::Test {
 protected:
  // Packages read by the protocol go up to the length layer and on to the recorder; error events
  // go to their own recorder.
  ChannelProtocolTest() {
    upper.AttachLower(&protocol, 0);
    upper.SetPackageHandler(&delivered);
    protocol.SetErrorHandler(&errors);
  }

  // Pushes bytes down as the layer above would.
  int PushBytes(const std::string& bytes) {
    CPackage package;
    FillPackage(package, bytes);
    return protocol.Push(&package, &upper);
  }

  CSelectReactor reactor;
  CScriptedChannel scripted;
  CScriptedChannel* channel = &scripted;
  // Members are built in declaration order, so the reactor and the channel exist before the
  // protocol that takes them.
  CChannelProtocol protocol{&reactor, channel, 64};
  CLengthLayer upper{&reactor};
  CPackageRecorder delivered;
  CEventRecorder errors{&reactor};
};

// The three bytes announce five body bytes but bring only two, so nothing goes up until "cde"
// completes the package.
TEST_F(ChannelProtocolTest, APackageSplitAcrossTwoReadsGoesUpWhole) {
  channel->AddInput(
      std::string("\x05"
                  "ab",
                  3));
  EXPECT_EQ(0, protocol.HandleInput());
  EXPECT_TRUE(delivered.bodies.empty());

  channel->AddInput("cde");
  EXPECT_EQ(0, protocol.HandleInput());
  EXPECT_EQ(std::vector<std::string>{"abcde"}, delivered.bodies);
}

// The first package takes 51 bytes. The 10 kept bytes and the 39 new ones make 49, which fit in 64
// only from the buffer start.
TEST_F(ChannelProtocolTest, KeptBytesMoveToTheBufferStartBeforeTheNextRead) {
  // 60 of 64 bytes hold a whole package and the start of the next; without
  // the move the rest of the second package would not fit.
  channel->AddInput(Framed(std::string(50, 'a')) + std::string("\x30", 1) + std::string(9, 'b'));
  EXPECT_EQ(0, protocol.HandleInput());
  channel->AddInput(std::string(39, 'b'));
  EXPECT_EQ(0, protocol.HandleInput());
  EXPECT_EQ((std::vector<std::string>{std::string(50, 'a'), std::string(48, 'b')}),
            delivered.bodies);
}

TEST_F(ChannelProtocolTest, TenPackagesArrivingAtOnceGoUpInOneCall) {
  std::string bytes;
  for (int i = 0; i < 10; ++i) {
    bytes += Framed(std::string(1, static_cast<char>('0' + i)) + "x");
  }
  channel->AddInput(bytes);
  EXPECT_EQ(0, protocol.HandleInput());
  EXPECT_EQ(10u, delivered.bodies.size());
  EXPECT_EQ("9x", delivered.bodies.back());
}

// The recorder's first answer, -1, refuses "first". The call then stops after one read, and the
// next call delivers "first" again before "second".
TEST_F(ChannelProtocolTest, ARefusalEndsInputAfterOneReadAndKeepsTheBytes) {
  delivered.results = {-1};
  channel->AddInput(Framed("first") + Framed("second"));
  EXPECT_EQ(-1, protocol.HandleInput());
  EXPECT_EQ(1, channel->ReadCalls());
  EXPECT_EQ(std::vector<std::string>{"first"}, delivered.bodies);

  // The refused package is still at the head of the window next time.
  EXPECT_EQ(0, protocol.HandleInput());
  EXPECT_EQ((std::vector<std::string>{"first", "first", "second"}), delivered.bodies);
}

// With no input at all, the call still reads eight times and returns 0.
TEST_F(ChannelProtocolTest, ReadsAtMostEightTimesPerCall) {
  EXPECT_EQ(0, protocol.HandleInput());
  EXPECT_EQ(8, channel->ReadCalls());
}

TEST_F(ChannelProtocolTest, AClosedPeerRaisesTheReadErrorOnce) {
  channel->AddInput(Framed("last"));
  channel->ClosePeer();
  EXPECT_EQ(-1, protocol.HandleInput());
  EXPECT_EQ(std::vector<std::string>{"last"}, delivered.bodies);
  EXPECT_EQ((std::vector<std::pair<int, unsigned int>>{{SESSION_EVENT_CHANNEL_READ_ERROR, 0}}),
            errors.events);
}

// 0xFF announces 256 bytes counting its length byte, more than the 64-byte buffer can hold.
TEST_F(ChannelProtocolTest, AFullBufferIsAReadError) {
  // A package announced longer than the buffer can never complete.
  channel->AddInput(std::string("\xFF", 1) + std::string(100, 'x'));
  EXPECT_EQ(-1, protocol.HandleInput());
  EXPECT_EQ(1u, errors.events.size());
}

// 20 pushes of 4000 bytes make 80000; the last one, 'a' + 19, is 't'.
TEST_F(ChannelProtocolTest, PushesAreWrittenAtOnceWhileTheSocketTakesThem) {
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(0, PushBytes(std::string(4000, static_cast<char>('a' + i))));
  }
  EXPECT_EQ(80000u, channel->Written().size());
  EXPECT_EQ(std::string(4000, 't'), channel->Written().substr(76000));
  EXPECT_FALSE(protocol.IsWriteBusy());
}

TEST_F(ChannelProtocolTest, PartialWritesStayQueuedAndTheWriteIdFollowsTheQueue) {
  int readId = -5;
  int writeId = -5;
  protocol.GetIds(&readId, &writeId);
  EXPECT_EQ(900, readId);
  EXPECT_EQ(0, writeId);

  // 2500 bytes meet a 1000-byte limit: Push writes 1000, then each of two HandleOutput calls
  // writes the next piece, 1000 and then 500. After that the write id drops back to 0.
  channel->SetWriteLimit(1000);
  ASSERT_EQ(0, PushBytes(std::string(2500, 'p')));
  EXPECT_EQ(std::vector<int>{1000}, channel->WriteSizes());  // a short write ends the flush
  for (int flush = 0; flush < 2; ++flush) {
    protocol.GetIds(&readId, &writeId);
    EXPECT_EQ(900, writeId);
    EXPECT_TRUE(protocol.IsWriteBusy());
    EXPECT_EQ(0, protocol.HandleOutput());
  }
  protocol.GetIds(&readId, &writeId);
  EXPECT_EQ(0, writeId);
  EXPECT_EQ((std::vector<int>{1000, 1000, 500}), channel->WriteSizes());
  EXPECT_EQ(std::string(2500, 'p'), channel->Written());
}

TEST_F(ChannelProtocolTest, OneFlushWritesAtMostEightPieces) {
  channel->SetWriteLimit(0);  // the socket would block: everything stays queued
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(0, PushBytes(std::string(4000, 'q')));
  }
  channel->SetWriteLimit(-1);
  const size_t blockedWrites = channel->WriteSizes().size();

  // 25 pushes of 4000 make 100000 bytes. Eight pieces of at most 8192 make at most 65536, so one
  // Flush cannot empty the queue.
  EXPECT_EQ(0, protocol.Flush());
  const std::vector<int> sizes(channel->WriteSizes().begin() + blockedWrites,
                               channel->WriteSizes().end());
  ASSERT_EQ(8u, sizes.size());
  for (int size : sizes) {
    EXPECT_LE(size, 8192);
  }
  EXPECT_LT(channel->Written().size(), 100000u);
  EXPECT_TRUE(protocol.IsWriteBusy());
  while (protocol.IsWriteBusy()) {
    ASSERT_EQ(0, protocol.Flush());
  }
  EXPECT_EQ(100000u, channel->Written().size());
}

TEST_F(ChannelProtocolTest, AWriteErrorRaisesItsEventOnceAndKeepsTheBytes) {
  channel->FailWrites(true);
  ASSERT_EQ(0, PushBytes("abc"));  // the failure inside Push is not reported
  EXPECT_TRUE(errors.events.empty());

  EXPECT_EQ(-1, protocol.Flush());
  EXPECT_EQ((std::vector<std::pair<int, unsigned int>>{{SESSION_EVENT_CHANNEL_WRITE_ERROR, 0}}),
            errors.events);
  EXPECT_TRUE(protocol.IsWriteBusy());
  channel->FailWrites(false);
  // With writes working again, the protocol's OnTimer call writes the queued bytes.
  protocol.OnTimer(1);
  EXPECT_EQ("abc", channel->Written());
}

TEST_F(ChannelProtocolTest, ADisconnectedChannelIsNotWatchedOrWritten) {
  channel->SetWriteLimit(0);
  ASSERT_EQ(0, PushBytes("queued"));
  // After the disconnect both ids read 0, and a Flush writes nothing and raises no event, even
  // though bytes were queued.
  channel->Disconnect();
  int readId = -5;
  int writeId = -5;
  protocol.GetIds(&readId, &writeId);
  EXPECT_EQ(0, readId);
  EXPECT_EQ(0, writeId);
  channel->SetWriteLimit(-1);
  EXPECT_EQ(0, protocol.Flush());
  EXPECT_EQ("", channel->Written());
  EXPECT_TRUE(errors.events.empty());
}

TEST_F(ChannelProtocolTest, APackageLongerThanAQueueChunkIsRefused) {
  channel->SetWriteLimit(0);
  // 20000 bytes is the longest push the queue takes; a refused push leaves nothing queued.
  EXPECT_EQ(-1, PushBytes(std::string(20001, 'z')));
  EXPECT_FALSE(protocol.IsWriteBusy());
  EXPECT_EQ(0, PushBytes(std::string(20000, 'z')));
}

TEST(ChannelProtocolDatagram, PushWritesOnceAndReportsShortWrites) {
  CSelectReactor reactor;
  CScriptedChannel channel(CT_PTOPUDP);
  CChannelProtocol protocol(&reactor, &channel, 64);
  CPackage package;
  FillPackage(package, std::string(10, 'd'));

  EXPECT_EQ(0, protocol.Push(&package, nullptr));
  channel.SetWriteLimit(4);
  // A datagram push writes once and queues nothing: writing 4 of 10 bytes returns -1 and nothing
  // stays pending.
  EXPECT_EQ(-1, protocol.Push(&package, nullptr));
  EXPECT_EQ((std::vector<int>{10, 4}), channel.WriteSizes());
  EXPECT_FALSE(protocol.IsWriteBusy());
}

TEST(ChannelProtocolDatagram, EachReadStartsAfresh) {
  CSelectReactor reactor;
  CScriptedChannel channel(CT_PTOPUDP);
  CChannelProtocol protocol(&reactor, &channel, 64);
  CLengthLayer upper(&reactor);
  CPackageRecorder delivered;
  upper.AttachLower(&protocol, 0);
  upper.SetPackageHandler(&delivered);

  // The truncated datagram is dropped rather than kept, so "whole" is read from the start of its
  // own datagram.
  channel.AddInput(
      std::string("\x05"
                  "ab",
                  3));  // a truncated datagram
  channel.AddInput(Framed("whole"));
  protocol.HandleInput();
  EXPECT_EQ(std::vector<std::string>{"whole"}, delivered.bodies);
  upper.DetachLower(&protocol);
}

}  // namespace

namespace {

// Records "<thread>:<number>;" pushed from several threads while the
// reactor's thread flushes through a socket that takes 700 bytes a write:
// every record arrives whole and each thread's records in order.
TEST(ChannelProtocolThreads, ConcurrentPushesAndFlushesKeepRecordsWhole) {
  CSelectReactor reactor;
  CScriptedChannel channel;
  channel.SetWriteLimit(700);
  // The protocol has 4358 bytes and is flushed through 700-byte writes.
  CChannelProtocol protocol(&reactor, &channel, 4358);
  const int kThreads = 4;
  const int kRecords = 400;

  std::atomic<int> running{kThreads};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int n = 0; n < kRecords; ++n) {
        const std::string record = std::to_string(t) + ":" + std::to_string(n) + ";";
        CPackage package;
        FillPackage(package, record);
        // A failed ASSERT here returns only from this sender's lambda.
        ASSERT_EQ(0, protocol.Push(&package, nullptr));
      }
      running.fetch_sub(1);
    });
  }
  // The main thread plays the reactor's thread: it asks for ids and handles output until every
  // sender is done and the queue is empty, or until 30 seconds pass.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((running.load() > 0 || protocol.IsWriteBusy()) &&
         std::chrono::steady_clock::now() < deadline) {
    int readId = 0;
    int writeId = 0;
    protocol.GetIds(&readId, &writeId);
    protocol.HandleOutput();
  }
  EXPECT_FALSE(protocol.IsWriteBusy()) << "the queue was not written out within 30 s";
  for (std::thread& sender : senders) {
    sender.join();
  }

  std::vector<int> next(kThreads, 0);
  std::istringstream records(channel.Written());
  std::string record;
  int count = 0;
  // Splitting on ';' recovers each record. Each thread's numbers must come in order 0, 1, 2 and so
  // on, 1600 records in all.
  while (std::getline(records, record, ';')) {
    const size_t colon = record.find(':');
    ASSERT_NE(std::string::npos, colon) << record;
    const int thread = std::stoi(record.substr(0, colon));
    ASSERT_EQ(next[thread], std::stoi(record.substr(colon + 1))) << "thread " << thread;
    ++next[thread];
    ++count;
  }
  EXPECT_EQ(kThreads * kRecords, count);
}

}  // namespace
