/*
 * Tests the listen controllers against a scripted server. CListenCtrl accepts on each input and
 * hands each channel to the subclass's OnConnected, returning its result, or -1 when the server
 * gives none. CUdpListenCtrl accepts once when built, watches that channel's descriptor and passes
 * the same channel on every input, deleting it and then the server when it is destroyed. g_events
 * records accepts, subclass calls and deletions in order so the tests can compare whole sequences.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event/SelectReactor.h"
#include "network/Channel.h"
#include "network/ListenCtrl.h"
#include "network/ServerBase.h"
#include "network/StubChannel.h"
#include "network/UdpListenCtrl.h"

namespace {

// Shared by all fakes; cleared in SetUp so each test sees only its own events.
std::vector<std::string> g_events;

class FakeChannel : public StubChannel {
 public:
  explicit FakeChannel(int descriptor) : StubChannel(descriptor, CT_PTOPUDP) {}
  ~FakeChannel() override { g_events.push_back("channel deleted"); }
};

// Accepts a channel with the next descriptor of its list, or none when the
// list is used up.
class FakeServer : public CServerBase {
 public:
  FakeServer(int id, std::vector<int> accepts)
      : CServerBase(nullptr), m_id(id), m_accepts(accepts) {}
  ~FakeServer() override { g_events.push_back("server deleted"); }
  // Logs "accept" even when the list is used up and no channel is returned.
  CChannel* Accept(int) override {
    g_events.push_back("accept");
    if (m_next >= m_accepts.size()) {
      return nullptr;
    }
    return new FakeChannel(m_accepts[m_next++]);
  }
  int GetId() override { return m_id; }

 private:
  int m_id;
  std::vector<int> m_accepts;
  size_t m_next = 0;
};

// Wraps either controller, recording and keeping each channel it is handed and answering with a
// fixed result.
template <class Base>
class Recorder : public Base {
 public:
  Recorder(CReactor* reactor, CServerBase* server, int result)
      : Base(reactor, server), m_result(result) {}
  int OnConnected(CChannel* channel) override {
    g_events.push_back("connected " + std::to_string(channel->GetSelectId()));
    channels.push_back(channel);
    return m_result;
  }
  std::vector<CChannel*> channels;

 private:
  int m_result;
};

class ListenCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override { g_events.clear(); }
  CSelectReactor reactor;
};

TEST_F(ListenCtrlTest, HandsEachAcceptedChannelToTheSubclass) {
  Recorder<CListenCtrl> listen(&reactor, new FakeServer(17, {40, 41}), 5);
  int readId = -9;
  int writeId = -9;
  listen.GetIds(&readId, &writeId);
  EXPECT_EQ(readId, 17);
  // The read descriptor is the server's id, 17; nothing is watched for writing.
  EXPECT_EQ(writeId, 0);
  EXPECT_EQ(listen.HandleInput(), 5);
  EXPECT_EQ(listen.HandleInput(), 5);
  EXPECT_EQ(listen.HandleInput(), -1);  // nothing more to accept: no subclass call
  EXPECT_EQ(g_events, (std::vector<std::string>{"accept", "connected 40", "accept", "connected 41",
                                                "accept"}));
  // The plain controller leaves accepted channels to the subclass, so the test deletes them.
  for (CChannel* channel : listen.channels) {
    delete channel;
  }
}

TEST_F(ListenCtrlTest, DeletesItsServer) {
  { Recorder<CListenCtrl> listen(&reactor, new FakeServer(3, {}), 0); }
  EXPECT_EQ(g_events, std::vector<std::string>{"server deleted"});
}

TEST_F(ListenCtrlTest, UdpListenTakesTheChannelAtOnceAndPassesItOnInput) {
  {
    Recorder<CUdpListenCtrl> listen(&reactor, new FakeServer(3, {55}), 2);
    EXPECT_EQ(g_events, std::vector<std::string>{"accept"});
    int readId = -9;
    int writeId = -9;
    listen.GetIds(&readId, &writeId);
    EXPECT_EQ(readId, 55);
    EXPECT_EQ(writeId, 0);
    // Each input returns the subclass's result, 2, for the channel accepted at construction,
    // without a new accept.
    EXPECT_EQ(listen.HandleInput(), 2);
    EXPECT_EQ(listen.HandleInput(), 2);
    ASSERT_EQ(listen.channels.size(), 2u);
    EXPECT_EQ(listen.channels[0], listen.channels[1]);
  }
  // The controller deletes its channel before its server.
  EXPECT_EQ(g_events, (std::vector<std::string>{"accept", "connected 55", "connected 55",
                                                "channel deleted", "server deleted"}));
}

TEST_F(ListenCtrlTest, UdpListenWithoutChannelWatchesNothing) {
  Recorder<CUdpListenCtrl> listen(&reactor, new FakeServer(3, {}), 2);
  int readId = -9;
  int writeId = -9;
  listen.GetIds(&readId, &writeId);
  // With no channel the read descriptor is 0 and input returns -1 without reaching the subclass.
  EXPECT_EQ(readId, 0);
  EXPECT_EQ(writeId, 0);
  EXPECT_EQ(listen.HandleInput(), -1);
  EXPECT_TRUE(listen.channels.empty());
}

}  // namespace
