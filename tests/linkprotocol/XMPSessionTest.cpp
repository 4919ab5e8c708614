/*
 * Tests the link-layer session against a scripted channel, a manual clock and a reactor stepped
 * one pass at a time. The tests cover the byte layout of control packages, framing of data from
 * the layer above, heartbeat and warning time-outs, write time-out extensions from the peer,
 * malformed input and a clock stepped back. The fixture builds a CRecordingSession, which logs
 * every event but deletion and carries a probe on type 2 that records the bodies passed up.
 * Advance moves the clock second by second with one Step each, and Receive feeds bytes and calls
 * HandleInput. The session's self-deletion is seen through the destruction of its channel.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "channelprotocol/SessionEvents.h"
#include "linkprotocol/XMPProtocol.h"
#include "linkprotocol/XMPSession.h"
#include "support/ManualClock.h"
#include "support/PackageBytes.h"
#include "support/ScriptedChannel.h"
#include "support/StackRecorders.h"
#include "support/StepReactor.h"

namespace {

std::string Bytes(const char* text, size_t length) { return std::string(text, length); }

// The heartbeat package that the heartbeat tests expect on the wire and feed back as input.
const std::string kHeartbeat = Bytes("\x00\x02\x00\x00\x05\x00", 6);

std::string WriteTimeout(unsigned char seconds) {
  // Nine fixed bytes and then the low byte of the seconds, so this helper only builds values below
  // 256, as every test here uses.
  return Bytes("\x00\x06\x00\x00\x07\x04\x00\x00\x00", 9) +
         std::string(1, static_cast<char>(seconds));
}

// Stands for the compression layer: takes type 2 and records it.
class CUpperProbe : public CProtocol {
 public:
  // A plain CProtocol with no lower layer of its own; AttachLower in CRecordingSession hooks it
  // onto the link protocol.
  explicit CUpperProbe(CReactor* reactor) : CProtocol(reactor, 0, nullptr, nullptr) {}
  int HandlePackage(CPackage* package, CProtocol* lower) override {
    return recorder.HandlePackage(package, lower);
  }
  CPackageRecorder recorder;
};

// A link-layer session with a probe on top that records the events its
// layers send before handling them as usual. Like every session it deletes
// its upper layer first.
class CRecordingSession : public CXMPSession {
 public:
  CRecordingSession(CReactor* reactor, CChannel* channel, std::vector<std::string>* log)
      : CXMPSession(reactor, channel), upper(new CUpperProbe(reactor)), m_log(log) {
    // Type 2 is where the link layer delivers data frames, so only data packages reach the probe's
    // recorder and heartbeats do not.
    upper->AttachLower(GetXMPProtocol(), 2);
  }
  // Deletes the probe before the base destructor runs.
  ~CRecordingSession() override { delete upper; }
  int HandleEvent(int eventId, unsigned int param, void* pointer) override {
    // Deletion is left out so that a test can compare the whole log after the session has deleted
    // itself.
    if (eventId != SESSION_EVENT_SESSION_DELETE) {
      m_log->push_back("event " + std::to_string(eventId) + " " + std::to_string(param));
    }
    return CXMPSession::HandleEvent(eventId, param, pointer);
  }

  CUpperProbe* upper;

 private:
  std::vector<std::string>* m_log;
};

class XMPSessionTest : public ::testing::Test {
 protected:
  XMPSessionTest() {
    // Sets deleted when the session destroys its channel, which is how the tests see that the
    // session deleted itself.
    channel->WatchDestruction(&deleted);
    session->SetCallback(&owner);
  }
  // The body runs before the members are destroyed, so owner and log still exist while the session
  // is torn down.
  ~XMPSessionTest() override {
    if (!deleted) {
      delete session;
    }
  }

  CXMPProtocol* link() { return session->GetXMPProtocol(); }

  // Moves the clock on second by second, one loop pass each.
  void Advance(int seconds) {
    // Stops as soon as the session has gone, so no further pass runs on it.
    for (int i = 0; i < seconds && !deleted; ++i) {
      clock.AdvanceMs(1000);
      reactor.Step();
    }
  }
  void Receive(const std::string& bytes) {
    channel->AddInput(bytes);
    session->HandleInput();
  }
  int SendUp(const std::string& body) {
    CPackage package;
    // Leaves the upper layer's header reserve free in front of the body, as Send needs.
    FillPackage(package, body, session->upper->GetHeaderReserve());
    return session->upper->Send(&package, nullptr);
  }
  size_t Count(const std::string& entry) const {
    size_t count = 0;
    for (const std::string& line : log) {
      count += line == entry;
    }
    return count;
  }

  // Members are built in declaration order: the reactor needs the clock, and the session needs the
  // channel and the log.
  CManualClock clock;
  CStepReactor reactor{&clock};
  CScriptedChannel* channel = new CScriptedChannel;
  bool deleted = false;
  std::vector<std::string> log;
  CRecordingSession* session = new CRecordingSession(&reactor, channel, &log);
  CSessionRecorder owner;
};

TEST_F(XMPSessionTest, SendsTheControlPackagesByteForByte) {
  EXPECT_EQ(0, link()->SendHeartbeat());
  EXPECT_EQ(0, link()->SendWriteTimeout(39));
  EXPECT_EQ(0, link()->SendWriteTimeout(0x01020304));
  // The third package shows that the time-out goes out as four big-endian bytes: 0x01020304
  // becomes 01 02 03 04.
  EXPECT_EQ(kHeartbeat + WriteTimeout(39) + Bytes("\x00\x06\x00\x00\x07\x04\x01\x02\x03\x04", 10),
            channel->Written());
}

TEST_F(XMPSessionTest, FramesDataFromTheLayerAbove) {
  // The reserve seen from above covers the link header and the layers below.
  EXPECT_EQ(133, session->upper->GetHeaderReserve());
  EXPECT_EQ(0, SendUp("hello"));
  // The four header bytes come before the body, so 4 plus 5 gives the 9 written bytes.
  EXPECT_EQ(Bytes("\x02\x00\x00\x05"
                  "hello",
                  9),
            channel->Written());
}

TEST(XMPHeartbeatTimeout, SetsTheTimeOutsAndTellsThePeer) {
  const struct {
    unsigned int timeout;
    unsigned int read;
    unsigned int warning;
    std::string sent;
  } cases[] = {
      {120, 120, 60, WriteTimeout(39)},
      {2, 4, 1, WriteTimeout(1)},
      {30, 30, 20, ""},  // the value in force: nothing changes, nothing is sent
      {7, 7, 3, WriteTimeout(2)},
  };
  // Each case gets a fresh session, so every row starts from the defaults that the 30 row shows
  // are already in force.
  for (const auto& c : cases) {
    CManualClock clock;
    CStepReactor reactor(&clock);
    CScriptedChannel* channel = new CScriptedChannel;
    CXMPSession session(&reactor, channel);
    session.SetHeartbeatTimeout(c.timeout);
    EXPECT_EQ(c.read, session.GetXMPProtocol()->GetReadTimeout()) << c.timeout;
    EXPECT_EQ(c.warning, session.GetXMPProtocol()->GetWarningTimeout()) << c.timeout;
    EXPECT_EQ(c.sent, channel->Written()) << c.timeout;
    channel->ClearWritten();
    // Setting the same value a second time must change nothing and send nothing.
    session.SetHeartbeatTimeout(c.timeout);
    EXPECT_EQ("", channel->Written()) << c.timeout << " again";
  }
}

TEST_F(XMPSessionTest, StaysQuietWhilePackagesArriveEverySixtySeconds) {
  session->SetHeartbeatTimeout(120);
  for (int round = 0; round < 4; ++round) {
    Advance(60);
    Receive(kHeartbeat);
  }
  // gtest builds the message only when the check fails, that is when log is not empty, so front()
  // has an element to return.
  EXPECT_TRUE(log.empty()) << log.front();
  EXPECT_TRUE(owner.calls.empty());
}

TEST_F(XMPSessionTest, WarnsAfterSixtyOneSilentSecondsAndDisconnectsAfterOneHundredTwentyOne) {
  session->SetHeartbeatTimeout(120);
  Advance(60);
  EXPECT_TRUE(log.empty());
  Advance(1);
  // The warning event carries the seconds of silence as its parameter: 61 here, once 60 have
  // passed.
  EXPECT_EQ(std::vector<std::string>{"event 8449 61"}, log);
  Advance(59);
  EXPECT_EQ(1u, log.size()) << "no second warning within the next 61 s";
  EXPECT_TRUE(owner.calls.empty());
  Advance(1);
  EXPECT_EQ(1u, Count("event 8193 0"));
  EXPECT_EQ(std::vector<std::string>{"lost 8193"}, owner.calls);
  // Loss comes at 121 s, one past the read time-out of 120, and the session deletes itself in that
  // same pass.
  EXPECT_TRUE(deleted) << "the session deleted itself in the same pass";
}

TEST_F(XMPSessionTest, RepeatsTheWarningOnlyAfterAnotherWarningTime) {
  session->SetHeartbeatTimeout(2);  // read 4, warning 1
  Advance(2);
  // With a warning time of 1 the first warning comes at 2 s, the second at 4 s, and loss follows
  // at 5 s, one past the read time-out of 4.
  EXPECT_EQ(std::vector<std::string>{"event 8449 2"}, log);
  Advance(1);
  EXPECT_EQ(1u, log.size());
  Advance(1);
  EXPECT_EQ((std::vector<std::string>{"event 8449 2", "event 8449 2"}), log);
  Advance(1);
  EXPECT_EQ(std::vector<std::string>{"lost 8193"}, owner.calls);
}

TEST_F(XMPSessionTest, SendsAHeartbeatAfterTheWriteTimeOutThePeerAnnounced) {
  Receive(WriteTimeout(10));
  // The value the peer announces replaces the default of 15 that
  // SendsAHeartbeatAfterFifteenSecondsByDefault checks.
  EXPECT_EQ(10u, link()->GetWriteTimeout());
  channel->ClearWritten();
  Advance(9);
  EXPECT_EQ("", channel->Written());
  // The heartbeat goes out when 10 s have fully passed, not at 9 s.
  Advance(1);
  EXPECT_EQ(kHeartbeat, channel->Written());
  // Sending data counts as sending: the next heartbeat waits 10 s from it.
  Advance(5);
  // This data goes out at 15 s, so the next heartbeat is due at 25 s, 10 s after it.
  ASSERT_EQ(0, SendUp("d"));
  channel->ClearWritten();
  Advance(9);
  EXPECT_EQ("", channel->Written());
  Advance(1);
  EXPECT_EQ(kHeartbeat, channel->Written());
}

TEST_F(XMPSessionTest, SendsAHeartbeatAfterFifteenSecondsByDefault) {
  Advance(14);
  EXPECT_EQ("", channel->Written());
  Advance(1);
  EXPECT_EQ(kHeartbeat, channel->Written());
}

TEST_F(XMPSessionTest, AppliesOnlyAConsistentWriteTimeOutExtension) {
  const struct {
    const char* name;
    std::string bytes;
    unsigned int writeTimeout;
    size_t passedUp;
  } cases[] = {
      {"data 4, extension 6", WriteTimeout(10), 10, 0},
      {"data 4, extension 7", Bytes("\x00\x07\x00\x00\x07\x04\x00\x00\x00\x0A\x00", 11), 15, 0},
      {"data 3, extension 5", Bytes("\x00\x05\x00\x00\x07\x03\x00\x00\x0A", 9), 15, 0},
      {"data 5, extension 6", Bytes("\x00\x06\x00\x00\x07\x05\x00\x00\x00\x0A", 10), 15, 0},
      {"data package with tag 7",
       Bytes("\x02\x06\x00\x01\x07\x04\x00\x00\x00\x0A"
             "x",
             11),
       15, 1},
  };
  // Only the first row changes the time-out from the default 15; every other row leaves it alone,
  // and none of them disconnects.
  for (const auto& c : cases) {
    CManualClock clock;
    CStepReactor reactor(&clock);
    CXMPSession session(&reactor, new CScriptedChannel);
    CUpperProbe probe(&reactor);
    probe.AttachLower(session.GetXMPProtocol(), 2);
    static_cast<CScriptedChannel*>(session.GetChannel())->AddInput(c.bytes);
    EXPECT_EQ(0, session.HandleInput()) << c.name;
    EXPECT_EQ(c.writeTimeout, session.GetXMPProtocol()->GetWriteTimeout()) << c.name;
    EXPECT_EQ(c.passedUp, probe.recorder.bodies.size()) << c.name;
    // Any header that is not consistent is ignored; it is not treated as malformed.
    EXPECT_FALSE(session.IsDisconnected()) << c.name;
    // Undoes the attach before the probe, declared after the session, is destroyed first.
    probe.DetachLower(session.GetXMPProtocol());
  }
}

TEST_F(XMPSessionTest, PassesDataUpAndDropsHeartbeats) {
  Receive(Bytes("\x02\x00\x00\x02"
                "ab",
                6) +
          kHeartbeat +
          Bytes("\x02\x00\x00\x01"
                "c",
                5));
  // The heartbeat between the two data frames is consumed by the link layer and never reaches the
  // type-2 probe.
  EXPECT_EQ((std::vector<std::string>{"ab", "c"}), session->upper->recorder.bodies);
}

TEST_F(XMPSessionTest, AMalformedHeaderDisconnectsOnce) {
  Receive(
      Bytes("\x02\x00\x00\x01"
            "a"
            "\x02\x00\x10\x01",
            9));
  // The good frame before the bad header is still delivered.
  EXPECT_EQ(std::vector<std::string>{"a"}, session->upper->recorder.bodies);
  EXPECT_EQ(std::vector<std::string>{"event 8195 0"}, log);
  EXPECT_EQ(std::vector<std::string>{"lost 8195"}, owner.calls);
  // The self-deletion happens on the next pass and not inside HandleInput.
  reactor.Step();
  EXPECT_TRUE(deleted);
}

TEST_F(XMPSessionTest, AClockSteppedBackIsNoSilence) {
  session->SetHeartbeatTimeout(120);
  Advance(30);
  Receive(kHeartbeat);
  // Moves the clock back 1 s, behind the moment the heartbeat was received.
  clock.AdvanceMs(-1000);
  reactor.Step();
  // Runs the link's timer handler once more by hand while the clock is behind the last receipt.
  link()->OnTimer(1);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(owner.calls.empty());

  // Time is measured again from the stepped-back clock: heartbeats go on
  // and a silent peer is still found.
  channel->ClearWritten();
  Advance(15);
  EXPECT_EQ(kHeartbeat, channel->Written());
  // 15 plus 110 gives 125 s of silence, past the read time-out of 120, so loss is still detected.
  Advance(110);
  EXPECT_EQ(std::vector<std::string>{"lost 8193"}, owner.calls);
}

}  // namespace
