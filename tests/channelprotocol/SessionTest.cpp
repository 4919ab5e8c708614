/*
 * Tests CSession over a scripted channel. The tests cover how session ids are formed, how a
 * disconnect reaches the owner's callback exactly once, and how the session and its channel are
 * deleted on the reactor's next dispatch. They also cover how an orderly disconnect flushes queued
 * bytes, how suspended reading shows in GetIds, and the channel log file. The SessionTest fixture
 * builds the channel, then a session on it, and watches the channel's destruction. Its destructor
 * deletes the session only while that channel is still alive, because a session removed by the
 * reactor takes its channel with it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "channelprotocol/ChannelProtocol.h"
#include "channelprotocol/Session.h"
#include "channelprotocol/SessionEvents.h"
#include "event/SelectReactor.h"
#include "support/ChildProcess.h"
#include "support/PackageBytes.h"
#include "support/ScriptedChannel.h"
#include "support/SourceLine.h"
#include "support/StackRecorders.h"

namespace {

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() {
    channel->WatchDestruction(&channelDeleted);
    session->SetCallback(&owner);
  }
  ~SessionTest() override {
    if (!channelDeleted) {
      delete session;
    }
  }

  int Queue(const std::string& bytes) {
    // With the channel's write limit at 0, the pushed bytes stay queued in the session.
    CPackage package;
    FillPackage(package, bytes);
    return session->GetChannelProtocol()->Push(&package, nullptr);
  }

  CSelectReactor reactor;
  // Declared before session, which is built on this channel; session takes a 256 argument.
  CScriptedChannel* channel = new CScriptedChannel;
  bool channelDeleted = false;
  CSession* session = new CSession(&reactor, channel, 256);
  CSessionRecorder owner;
};

TEST(SessionId, FollowsTheSecondAndTheCounter) {
  // An id is the low 16 bits of the seconds shifted up, plus the counter. The last case shows a
  // carry: 0x00010000 + 0x10000 = 0x00020000, so a counter of 65536 or more spills into the
  // seconds half.
  struct {
    unsigned int seconds;
    unsigned int counter;
    unsigned int id;
  } cases[] = {
      {0x6650A2C1u, 7, 0xA2C10007u},
      {0x6650A2C1u, 8, 0xA2C10008u},  // same second: one more
      {0x6650A2C2u, 9, 0xA2C20009u},  // a second later: 65536 + 1 more
      {0x00000001u, 0x10000u, 0x00020000u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.id, CSession::MakeSessionID(c.seconds, c.counter));
  }
}

TEST(SessionId, CountsEverySessionCreated) {
  CSelectReactor reactor;
  const unsigned int before = static_cast<unsigned int>(time(nullptr));
  CSession first(&reactor, new CScriptedChannel, 64);
  // Read after the first session, this is the counter value that session used.
  const unsigned int firstCount = g_dwSessionIDBase.load();
  CSession second(&reactor, new CScriptedChannel, 64);
  const unsigned int after = static_cast<unsigned int>(time(nullptr));

  EXPECT_EQ(firstCount + 1, g_dwSessionIDBase.load());
  // Subtracting the counter and shifting right by 16 recovers the seconds half, which must lie
  // between the low 16 bits of the time taken before and after.
  const unsigned int firstSecond = (first.GetSessionID() - firstCount) >> 16;
  EXPECT_GE(firstSecond, before & 0xFFFFu);
  EXPECT_LE(firstSecond, after & 0xFFFFu);
  EXPECT_EQ(CSession::MakeSessionID(firstSecond, firstCount), first.GetSessionID());
  EXPECT_EQ(firstCount + 1, second.GetSessionID() & 0xFFFFu) << "counter in the low bits";
}

TEST(SessionStop, ANullChannelIsADesignError) {
  // The expected message's line number is looked up in Session.cpp. The child is expected to end
  // by a signal on the null channel.
  const int line = SourceLineOf("src/channelprotocol/Session.cpp", "can't use NULL channel");
  ChildResult child = RunInChild([] {
    CSelectReactor reactor;
    new CSession(&reactor, nullptr, 64);
  });
  EXPECT_TRUE(child.signaled);
  EXPECT_EQ("DesignError:CQTVControl can't use NULL channel in line " + std::to_string(line) +
                " of file src/channelprotocol/Session.cpp\n",
            child.out);
}

TEST_F(SessionTest, AReadErrorDisconnectsOnceAndTheSessionGoesAway) {
  channel->ClosePeer();
  // ClosePeer makes the read fail: HandleInput returns -1 and the owner hears "lost 4097" once.
  // The channel is disconnected but not deleted until the reactor dispatches.
  EXPECT_EQ(-1, session->HandleInput());
  EXPECT_EQ(std::vector<std::string>{"lost 4097"}, owner.calls);
  EXPECT_FALSE(channel->IsConnected());
  EXPECT_FALSE(channelDeleted);

  reactor.DispatchEvents();
  EXPECT_TRUE(channelDeleted);
}

TEST_F(SessionTest, ALaterDisconnectIsIgnored) {
  channel->ClosePeer();
  session->HandleInput();
  // A layer's timer in the same pass, before the deletion is taken.
  session->HandleEvent(SESSION_EVENT_CHANNEL_WRITE_ERROR, 0, nullptr);
  // A second disconnect after the first is ignored, so the owner still has a single call.
  session->Disconnect(0x2001);
  EXPECT_EQ(std::vector<std::string>{"lost 4097"}, owner.calls);

  reactor.DispatchEvents();
  EXPECT_TRUE(channelDeleted);
}

TEST_F(SessionTest, AnOrderlyDisconnectWritesTheQueueFirst) {
  // A write limit of 0 keeps "goodbye" queued; -1 then lifts the limit before Disconnect(0)
  // flushes it and reports reason 0.
  channel->SetWriteLimit(0);
  ASSERT_EQ(0, Queue("goodbye"));
  channel->SetWriteLimit(-1);

  EXPECT_EQ(0, session->Disconnect(0));
  EXPECT_EQ("goodbye", channel->Written());
  ASSERT_GE(channel->Calls().size(), 2u);
  EXPECT_EQ("write", channel->Calls()[channel->Calls().size() - 2]);
  EXPECT_EQ("disconnect", channel->Calls().back());
  EXPECT_EQ(std::vector<std::string>{"lost 0"}, owner.calls);
  reactor.DispatchEvents();
  EXPECT_TRUE(channelDeleted);
}

TEST_F(SessionTest, AnOrderlyDisconnectWhoseFlushFailsReportsTheWriteError) {
  channel->SetWriteLimit(0);
  ASSERT_EQ(0, Queue("lost"));
  // Once the queue cannot be flushed, Disconnect returns a negative value and the owner hears 4098
  // instead of 0.
  channel->FailWrites(true);

  EXPECT_LT(session->Disconnect(0), 0);
  EXPECT_EQ(std::vector<std::string>{"lost 4098"}, owner.calls);
  reactor.DispatchEvents();
  EXPECT_TRUE(channelDeleted);
}

TEST_F(SessionTest, SuspendedReadingHidesOnlyTheReadId) {
  channel->SetWriteLimit(0);
  ASSERT_EQ(0, Queue("pending"));
  int readId = -5;
  int writeId = -5;
  session->GetIds(&readId, &writeId);
  // With a write pending, both ids are 900; suspending reading sets only the read id to 0.
  EXPECT_EQ(900, readId);
  EXPECT_EQ(900, writeId);
  EXPECT_TRUE(session->IsChannelWriteBusy());

  session->SuspendRead(true);
  session->GetIds(&readId, &writeId);
  EXPECT_EQ(0, readId);
  EXPECT_EQ(900, writeId);
}

class ChannelLogTest : public SessionTest {
 protected:
  ChannelLogTest() {
    char pattern[] = "/tmp/qdxc-slog-XXXXXX";
    // mkdtemp fills in the XXXXXX of pattern in place. The destructor unlinks the listed files
    // first because rmdir removes only an empty directory.
    directory = mkdtemp(pattern);
  }
  ~ChannelLogTest() override {
    for (const std::string& file : files) {
      unlink(file.c_str());
    }
    rmdir(directory.c_str());
  }
  static long SizeOf(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_size : -1;
  }
  std::string directory;
  std::vector<std::string> files;
};

TEST_F(ChannelLogTest, JoinsDirectoryAndNameAndAppendsRecords) {
  // No separator is added: "<dir>/in" + "front" names "<dir>/infront.slog".
  const std::string prefix = directory + "/in";
  const std::string path = directory + "/infront.slog";
  files.push_back(path);

  ASSERT_TRUE(session->OpenChannelLogFile(prefix.c_str(), "front"));
  // 17 bytes: a 16-byte record header plus one data byte, the NUL of the empty remote name.
  EXPECT_EQ(16 + 1, SizeOf(path));  // the attach record and an empty remote name
  struct stat status;
  ASSERT_EQ(0, stat(path.c_str(), &status));
  // The log file is created with owner-only read and write permissions.
  EXPECT_EQ(0600u, status.st_mode & 0777);

  channel->AddInput("abc");
  session->HandleInput();
  session->CloseChannelLogFile();
  const long afterFirst = SizeOf(path);
  // Reading "abc" appended at least one more record after the attach record.
  EXPECT_GT(afterFirst, 17);

  CSession other(&reactor, new CScriptedChannel, 64);
  ASSERT_TRUE(other.OpenChannelLogFile(prefix.c_str(), "front"));
  // A second session on the same path appends its 17-byte attach record after the existing ones
  // rather than truncating the file.
  EXPECT_EQ(afterFirst + 17, SizeOf(path));

  FILE* log = fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, log);
  unsigned char header[16];
  ASSERT_EQ(16u, fread(header, 1, 16, log));
  fclose(log);
  // Bytes 10 to 11 hold the record type and bytes 12 to 13 the data length, both big-endian.
  EXPECT_EQ(0, header[10] << 8 | header[11]) << "attach record type";
  EXPECT_EQ(1, header[12] << 8 | header[13]) << "data: the remote name's NUL";
}

TEST_F(ChannelLogTest, AFileThatCannotBeOpenedIsRefused) {
  const std::string missing = directory + "/no/such/dir/";
  // A path inside a directory that does not exist cannot be opened, and the call returns false.
  EXPECT_FALSE(session->OpenChannelLogFile(missing.c_str(), "front"));
}

// A channel whose write lingers until the channel is closed or a while has
// passed, and which notes a close that comes while a write is under way.
class CLingeringChannel : public CScriptedChannel {
 public:
  // Atomic because WriteImp runs on the sender thread while DisconnectImp runs on the test thread.
  std::atomic<bool> inWrite{false};
  std::atomic<bool> closed{false};
  std::atomic<bool> closedDuringWrite{false};

 protected:
  int WriteImp(int length, char* data) override {
    inWrite = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    // The write waits up to 200 ms, or until a close arrives. A Disconnect that did not wait for
    // the write would land inside this loop and set closedDuringWrite.
    while (!closed && std::chrono::steady_clock::now() < until) {
      std::this_thread::yield();
    }
    inWrite = false;
    return CScriptedChannel::WriteImp(length, data);
  }
  bool DisconnectImp() override {
    closedDuringWrite = closedDuringWrite || inWrite;
    closed = true;
    return CScriptedChannel::DisconnectImp();
  }
};

TEST(SessionDisconnect, WaitsForASendUnderWayOnAnotherThread) {
  CSelectReactor reactor;
  CLingeringChannel* channel = new CLingeringChannel;
  CSession* session = new CSession(&reactor, channel, 256);
  CSessionRecorder owner;
  session->SetCallback(&owner);
  std::thread sender([&] {
    CPackage package;
    FillPackage(package, "abcd");
    session->GetChannelProtocol()->Push(&package, nullptr);
  });
  while (!channel->inWrite) {
    std::this_thread::yield();
  }
  // The disconnect is issued while the sender thread sits in WriteImp; the close is expected only
  // once that write has finished.
  session->Disconnect(SESSION_EVENT_CHANNEL_READ_ERROR);
  sender.join();
  EXPECT_FALSE(channel->closedDuringWrite);
  EXPECT_TRUE(channel->closed);
  // The reactor never dispatches here, so the test deletes the session itself.
  delete session;
}

}  // namespace
