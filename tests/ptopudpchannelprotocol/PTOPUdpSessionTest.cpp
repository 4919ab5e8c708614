/*
 * Tests CPTOPUdpSession over a scripted datagram channel and over real loopback UDP. The fixture
 * hangs a recording owner callback and a package recorder on the session. CWatchedSession raises a
 * flag in its destructor, so tests can tell the session deleted itself without touching freed
 * memory. The tests cover: one datagram read per HandleInput; read errors, Disconnect and some
 * channel-protocol events that call the owner and delete the session and its channel in the same
 * call; which select ids are watched; pushes as single datagrams; a separate id counter;
 * truncation to the buffer size; the abort on a null channel; and the channel log file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "channelprotocol/Session.h"
#include "channelprotocol/SessionEvents.h"
#include "event/SelectReactor.h"
#include "network/NetworkFactory.h"
#include "network/ServiceName.h"
#include "ptopudpchannelprotocol/PTOPUdpChannelProtocol.h"
#include "ptopudpchannelprotocol/PTOPUdpSession.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionCallback.h"
#include "support/ChildProcess.h"
#include "support/ScriptedChannel.h"
#include "support/SourceLine.h"
#include "support/StackRecorders.h"
#include "support/UdpLoopbackPeer.h"

namespace {

// A session that reports its own destruction.
class CWatchedSession : public CPTOPUdpSession {
 public:
  // The flag pointed to must outlive the session, since the destructor writes through it.
  CWatchedSession(CReactor* reactor, CChannel* channel, int bufferSize, bool* deleted)
      : CPTOPUdpSession(reactor, channel, bufferSize), m_deleted(deleted) {}
  ~CWatchedSession() override { *m_deleted = true; }

 private:
  bool* m_deleted;
};

// Records the callbacks and what it saw of the session at the time.
class COwner : public CPTOPUdpSessionCallback {
 public:
  void OnSessionConnected(CPTOPUdpSession*) override { calls.push_back("connected"); }
  // Reads the session while the callback runs. The tests use this to show the channel is already
  // closed but the session and its id are still valid at that point.
  void OnSessionDisconnected(CPTOPUdpSession* session, int reason) override {
    calls.push_back("lost " + std::to_string(reason));
    sawChannelClosed = !session->GetChannel()->IsConnected();
    sawSessionId = session->GetSessionID();
  }
  void OnSessionWarning(CPTOPUdpSession*, int, int) override { calls.push_back("warning"); }
  std::vector<std::string> calls;
  bool sawChannelClosed = false;
  unsigned int sawSessionId = 0;
};

// Members are built in order: the channel first, then the session that takes it. Tests expect the
// session's self-deletion to delete the channel too.
class PTOPUdpSessionTest : public ::testing::Test {
 protected:
  PTOPUdpSessionTest() {
    channel->WatchDestruction(&channelDeleted);
    session->SetCallback(&owner);
    session->GetChannelProtocol()->SetPackageHandler(&received);
  }
  // Deletes only a session that has not deleted itself, so no object is freed twice.
  ~PTOPUdpSessionTest() override {
    if (!sessionDeleted) {
      delete session;
    }
  }

  CSelectReactor reactor;
  CScriptedChannel* channel = new CScriptedChannel(CT_PTOPUDP);
  bool channelDeleted = false;
  bool sessionDeleted = false;
  CPTOPUdpSession* session = new CWatchedSession(&reactor, channel, 16, &sessionDeleted);
  COwner owner;
  CPackageRecorder received;
};

}  // namespace

// The third call finds no datagram queued, still reads once (three read calls in all) and returns
// 0. Bodies arrive with id 0.
TEST_F(PTOPUdpSessionTest, OneDatagramPerInputCall) {
  channel->AddInput("first");
  channel->AddInput("2nd");
  EXPECT_EQ(session->HandleInput(), 0);
  EXPECT_EQ(session->HandleInput(), 0);
  EXPECT_EQ(session->HandleInput(), 0);  // nothing pending
  EXPECT_EQ(received.bodies, (std::vector<std::string>{"first", "2nd"}));
  EXPECT_EQ(received.ids, (std::vector<int>{0, 0}));
  EXPECT_EQ(channel->ReadCalls(), 3);
  EXPECT_TRUE(owner.calls.empty());
}

// With the peer closed the read fails. HandleInput returns -1 after the session is gone, and the
// owner saw reason 4097 with the channel already closed.
TEST_F(PTOPUdpSessionTest, ReadErrorDisconnectsAndDeletesInTheSameCall) {
  const unsigned int id = session->GetSessionID();
  channel->ClosePeer();
  EXPECT_EQ(session->HandleInput(), -1);
  EXPECT_TRUE(sessionDeleted);
  EXPECT_TRUE(channelDeleted);
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"lost 4097"}));
  EXPECT_TRUE(owner.sawChannelClosed);
  EXPECT_EQ(owner.sawSessionId, id);
}

TEST_F(PTOPUdpSessionTest, DisconnectTellsTheCallbackThenDeletes) {
  const unsigned int id = session->GetSessionID();
  session->Disconnect(0);
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"lost 0"}));
  EXPECT_EQ(owner.sawSessionId, id);
  EXPECT_TRUE(owner.sawChannelClosed);
  EXPECT_TRUE(sessionDeleted);
  EXPECT_TRUE(channelDeleted);
}

// Each case gets a fresh session and channel. Per the table, 0x1002 deletes and reports reason
// 4098, 0x1003 deletes silently, and 0x2001 and 0x3002 do neither. Those are deleted here at the
// end of the loop.
TEST_F(PTOPUdpSessionTest, EventsOfTheChannelProtocol) {
  struct Case {
    int event;
    bool deletes;
    const char* call;
  } cases[] = {
      {0x1002, true, "lost 4098"},
      {0x1003, true, nullptr},
      {0x2001, false, nullptr},
      {0x3002, false, nullptr},
  };
  for (const Case& c : cases) {
    bool deleted = false;
    COwner watcher;
    CPTOPUdpSession* s =
        new CWatchedSession(&reactor, new CScriptedChannel(CT_PTOPUDP), 16, &deleted);
    s->SetCallback(&watcher);
    EXPECT_EQ(s->SendEvent(c.event, 0, nullptr), 0);
    EXPECT_EQ(deleted, c.deletes) << c.event;
    EXPECT_EQ(watcher.calls,
              c.call == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.call})
        << c.event;
    if (!deleted) {
      delete s;
    }
  }
}

// Starting at -5 shows GetIds overwrites both outputs. The write id is 0 in each state checked.
// The read id is 0 while reads are suspended and once the channel is disconnected.
TEST_F(PTOPUdpSessionTest, WatchesOnlyForInputAndNotWhileSuspended) {
  int readId = -5, writeId = -5;
  session->GetIds(&readId, &writeId);
  EXPECT_EQ(readId, channel->GetSelectId());
  EXPECT_EQ(writeId, 0);
  session->SuspendRead(true);
  session->GetIds(&readId, &writeId);
  EXPECT_EQ(readId, 0);
  session->SuspendRead(false);
  channel->Disconnect();
  session->GetIds(&readId, &writeId);
  EXPECT_EQ(readId, 0);
  EXPECT_EQ(writeId, 0);
}

TEST_F(PTOPUdpSessionTest, PushWritesOneDatagramAtOnce) {
  CPackage package;
  package.ConstructAllocate(5, 0);
  memcpy(package.AllocateMax(), "hello", 5);
  EXPECT_EQ(session->GetChannelProtocol()->Push(&package, nullptr), 0);
  EXPECT_EQ(channel->Written(), "hello");
  EXPECT_EQ(channel->WriteSizes(), (std::vector<int>{5}));

  // The 3-byte write still shows in WriteSizes; the failed write adds nothing. Flush then returns
  // 0 because nothing was queued.
  channel->SetWriteLimit(3);  // a short write is a failure, nothing is kept
  EXPECT_EQ(session->GetChannelProtocol()->Push(&package, nullptr), -1);
  channel->FailWrites(true);
  EXPECT_EQ(session->GetChannelProtocol()->Push(&package, nullptr), -1);
  EXPECT_TRUE(owner.calls.empty());  // no disconnection follows
  EXPECT_EQ(session->GetChannelProtocol()->Flush(), 0);
  EXPECT_EQ(channel->WriteSizes(), (std::vector<int>{5, 3}));
}

TEST(PTOPUdpSessionId, CountedApartFromStreamSessions) {
  CSelectReactor reactor;
  const unsigned int streamCount = g_dwSessionIDBase.load();
  CPTOPUdpSession first(&reactor, new CScriptedChannel(CT_PTOPUDP), 16);
  CPTOPUdpSession second(&reactor, new CScriptedChannel(CT_PTOPUDP), 16);
  EXPECT_EQ(g_dwSessionIDBase.load(), streamCount);
  const unsigned int count = g_dwPTOPUdpSessionIDBase.load();
  // The low 16 bits of the newest id match the UDP counter. Creating both sessions leaves the
  // stream counter unchanged.
  EXPECT_EQ(second.GetSessionID() & 0xFFFFu, count & 0xFFFFu);
  // Within one second the ids differ by 1, across a second by 65537.
  const unsigned int step = second.GetSessionID() - first.GetSessionID();
  EXPECT_TRUE(step == 1u || step == 65537u) << step;
}

// Buffer size 4 means a 10-byte datagram arrives as "0123", and the rest is dropped.
TEST(PTOPUdpSessionLoopback, DatagramsAreCutToTheBufferAndEmptyOnesEndTheSession) {
  CUdpLoopbackPeer front;
  CServiceName location(front.Location().c_str());
  CChannel* channel = CNetworkFactory::GetInstance()->CreateChannel(&location);
  ASSERT_NE(channel, nullptr);
  CSelectReactor reactor;
  bool deleted = false;
  CPTOPUdpSession* session = new CWatchedSession(&reactor, channel, 4, &deleted);
  COwner owner;
  CPackageRecorder received;
  session->SetCallback(&owner);
  session->GetChannelProtocol()->SetPackageHandler(&received);

  char hello[] = "hi";
  // The peer learns the client's address only from this first datagram, so it must be sent before
  // the peer can reply.
  ASSERT_EQ(channel->Write(2, hello), 2);
  sockaddr_in client{};
  front.Receive(&client);
  front.SendTo(client, "0123456789");
  // Waits until the socket is readable, so HandleInput reads the datagram rather than finding
  // nothing.
  CUdpLoopbackPeer::WaitReadable(channel->GetSelectId());
  EXPECT_EQ(session->HandleInput(), 0);
  EXPECT_EQ(received.bodies, (std::vector<std::string>{"0123"}));

  front.SendTo(client, "");
  CUdpLoopbackPeer::WaitReadable(channel->GetSelectId());
  EXPECT_EQ(session->HandleInput(), -1);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"lost 4097"}));
}

TEST(PTOPUdpSessionStop, NullChannel) {
  const int line = SourceLineOf("src/ptopudpchannelprotocol/PTOPUdpSession.cpp",
                                "QDXC_DESIGN_ERROR(\"CQTVControl can't use NULL channel\")");
  ChildResult child = RunInChild([] {
    CSelectReactor reactor;
    CPTOPUdpSession session(&reactor, nullptr, 16);
  });
  EXPECT_TRUE(child.signaled);
  EXPECT_EQ(child.out, "DesignError:CQTVControl can't use NULL channel in line " +
                           std::to_string(line) +
                           " of file src/ptopudpchannelprotocol/PTOPUdpSession.cpp\n");
}

// The file is named prefix + name + ".slog". A missing directory returns false. The session is
// destroyed before the file is read back.
TEST(PTOPUdpSessionLog, OpensAnAppendedLogBesideItsChannel) {
  char directory[] = "/tmp/ptopudp-log-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const std::string prefix = std::string(directory) + "/";
  CSelectReactor reactor;
  {
    CPTOPUdpSession session(&reactor, new CScriptedChannel(CT_PTOPUDP), 16);
    EXPECT_TRUE(session.OpenChannelLogFile(prefix.c_str(), "md"));
    EXPECT_FALSE(session.OpenChannelLogFile("/nonexistent-dir/", "md"));
  }
  const std::string path = prefix + "md.slog";
  FILE* log = fopen(path.c_str(), "rb");
  ASSERT_NE(log, nullptr);
  unsigned char header[16];
  ASSERT_EQ(fread(header, 1, sizeof header, log), sizeof header);
  EXPECT_EQ(header[11], 0);  // type 0: attached, carrying the empty remote name
  EXPECT_EQ(header[13], 1);
  fclose(log);
  unlink(path.c_str());
  rmdir(directory);
}
