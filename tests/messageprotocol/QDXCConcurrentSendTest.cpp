// Requests sent directly from application threads while the reactor thread
// publishes a flow: the front must see only whole frames, every direct send
// once and in each thread's order, and the published series numbered 1, 2,
// 3... without a gap.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackFront.h"
#include "support/WireBytes.h"
#include "datastruct/CachedFlow.h"
#include "event/SelectReactor.h"
#include "messageprotocol/QDXCPackage.h"
#include "messageprotocol/QDXCSession.h"

namespace {

// Four senders each send 300 requests and 1200 records are published, so 2400 frames are expected
// in all.
const int kSenders = 4;
const int kSendsPerThread = 300;
const int kPublished = 1200;

std::string Record(unsigned int index) {
  TMessage m;
  m.tid = 0x100A;
  m.requestId = index;
  m.fieldCount = 1;
  // The index as four big-endian bytes, followed by index % 200 padding bytes, so record lengths
  // range from 4 to 203.
  m.body = Field(0x0102, BigEndian(index, 4) + std::string(index % 200, 'p'));
  return MessageBytes(m);
}

// The record as the front must see it: numbered in series 1.
std::string PublishedAs(unsigned int index) {
  std::string bytes = Record(index);
  // Bytes 2 and 3 hold the series and bytes 8 to 11 the sequence number, the same offsets
  // QDXCPackageTest checks.
  bytes.replace(2, 2, BigEndian(1, 2));
  bytes.replace(8, 4, BigEndian(index, 4));
  return bytes;
}

void SendDirectly(CQDXCSession* session, int thread) {
  // One package is reused for every send; PreparePackage resets it before each new request.
  CQDXCPackage* package = session->CreatePackage();
  for (int i = 0; i < kSendsPerThread; ++i) {
    package->PreparePackage(0x5000 + static_cast<unsigned int>(thread), 'L', 17);
    package->SetRequestId(static_cast<unsigned int>(i));
    // Body lengths vary between 4 and 903; for example, i = 25 gives 4 + 925 % 900 = 29.
    const int length = 4 + (i * 37) % 900;
    char* body = package->AllocField(0x0200, static_cast<unsigned short>(length));
    // A failed ASSERT here returns only from this helper, not from the test.
    ASSERT_NE(body, nullptr);
    memset(body, 'a' + thread, static_cast<size_t>(length));
    ASSERT_EQ(session->SendRequestPackage(package), 0);
  }
  package->Release();
}

TEST(QDXCConcurrentSendTest, DirectSendsAndPublishingInterleaveOnlyWholeFrames) {
  CLoopbackFront front;
  ASSERT_TRUE(front.Ready());
  CSelectReactor reactor;
  CQDXCSession* session = new CQDXCSession(&reactor, front.TakeChannel());
  CCachedFlow flow(false, 0, 10000);
  session->Publish(&flow, 1, 0);
  reactor.RegisterIO(session);
  ASSERT_TRUE(reactor.Create());

  std::vector<std::thread> threads;
  // Appends from a test thread while the reactor thread publishes what it finds in the flow.
  threads.emplace_back([&flow] {
    for (unsigned int i = 1; i <= kPublished; ++i) {
      const std::string record = Record(i);
      flow.Append(record.data(), static_cast<int>(record.size()));
    }
  });
  for (int t = 0; t < kSenders; ++t) threads.emplace_back(SendDirectly, session, t);

  const size_t total = kSenders * kSendsPerThread + kPublished;
  std::vector<TFrame> frames;
  // Stops when all frames are in, or when one ReadFrames call times out with nothing.
  while (frames.size() < total) {
    std::vector<TFrame> more = front.ReadFrames(total - frames.size());
    if (more.empty()) break;
    frames.insert(frames.end(), more.begin(), more.end());
  }
  for (std::thread& t : threads) t.join();
  reactor.Stop(0);
  reactor.Join();
  // Deleted only after the reactor thread has been joined, so no pass can still use the session.
  delete session;

  EXPECT_TRUE(front.FramingOk());
  ASSERT_EQ(frames.size(), total);
  unsigned int nextPublished = 1;
  std::map<unsigned int, unsigned int> nextOfThread;
  for (const TMessage& m : MessagesOf(frames)) {
    // Published frames must arrive numbered 1, 2, 3...; everything else must be series 0, and its
    // transaction id minus 0x5000 names the sending thread.
    if (m.series == 1) {
      ASSERT_EQ(m.number, nextPublished);
      EXPECT_EQ(m.requestId, nextPublished);
      EXPECT_EQ(MessageBytes(m), PublishedAs(nextPublished));
      ++nextPublished;
    } else {
      ASSERT_EQ(m.series, 0);
      const unsigned int thread = m.tid - 0x5000;
      ASSERT_LT(thread, static_cast<unsigned int>(kSenders));
      // nextOfThread starts at 0 for each thread, matching the request ids 0 to 299 each thread
      // sends in order.
      EXPECT_EQ(m.requestId, nextOfThread[thread]++);
      // The body length is recomputed from the request id with the same formula SendDirectly used.
      const size_t length = 4 + (m.requestId * 37) % 900;
      EXPECT_EQ(m.body, Field(0x0200, std::string(length, static_cast<char>('a' + thread))));
    }
  }
  EXPECT_EQ(nextPublished, static_cast<unsigned int>(kPublished) + 1);
}

}  // namespace
