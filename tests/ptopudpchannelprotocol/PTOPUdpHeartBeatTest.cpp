#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ptopudpchannelprotocol/PTOPUdpHeartBeatPackage.h"
#include "ptopudpchannelprotocol/PTOPUdpHeartBeatProtocol.h"
#include "ptopudpchannelprotocol/PTOPUdpHeartBeatSession.h"
#include "support/ManualClock.h"
#include "support/ScriptedChannel.h"
#include "support/StackRecorders.h"
#include "support/StepReactor.h"

namespace {

const std::string kHeartBeat("\x60\x7E", 2);

// A heartbeat session on a scripted datagram channel, driven by a manual
// clock; an upper layer (id 1) records what passes through.
class PTOPUdpHeartBeatTest : public ::testing::Test {
 protected:
  PTOPUdpHeartBeatTest() {
    upper.AttachLower(layer, 1);
    upper.SetPackageHandler(&above);
    layer->SetPackageHandler(nullptr);
  }
  ~PTOPUdpHeartBeatTest() override { upper.DetachLower(layer); }

  // Moves the clock on and lets the reactor fire what is due.
  void After(int ms) {
    clock.AdvanceMs(ms);
    reactor.Step();
  }
  // Sends bytes down through the layer as an upper layer would.
  int SendDown(const std::string& bytes) {
    CPackage* package = new CPackage();
    package->ConstructAllocate(static_cast<int>(bytes.size()), 2048);
    memcpy(package->AllocateMax(), bytes.data(), bytes.size());
    const int result = upper.Send(package, nullptr);
    package->Release();
    return result;
  }

  CManualClock clock;
  CStepReactor reactor{&clock};
  CScriptedChannel* channel = new CScriptedChannel(CT_PTOPUDP);
  CPTOPUdpHeartBeatSession session{&reactor, channel};
  CPTOPUdpHeartBeatProtocol* layer = session.GetHeartBeatProtocol();
  CProtocol upper{&reactor, 0, new CPackage(), new CPackage()};
  CPackageRecorder above;
};

}  // namespace

TEST_F(PTOPUdpHeartBeatTest, IdleLinkGetsAHeartbeatAtEachTimer) {
  reactor.Step();
  layer->EnableHeartbeat(true);
  After(4999);
  EXPECT_EQ(channel->Written(), "");
  After(1);
  EXPECT_EQ(channel->Written(), kHeartBeat);
  After(5000);
  EXPECT_EQ(channel->Written(), kHeartBeat + kHeartBeat);
  layer->EnableHeartbeat(false);
  After(20000);
  EXPECT_EQ(channel->WriteSizes(), (std::vector<int>{2, 2}));
}

TEST_F(PTOPUdpHeartBeatTest, TrafficWithinFourSecondsHoldsTheHeartbeatBack) {
  reactor.Step();
  layer->EnableHeartbeat(true);
  After(1000);
  EXPECT_EQ(SendDown("quote"), 0);  // idle for 4 s at the first timer
  After(4000);
  EXPECT_EQ(channel->Written(), "quote");
  channel->AddInput("tick");
  After(3000);
  session.HandleInput();  // received at 8 s: idle for 2 s at the next timer
  After(2000);
  EXPECT_EQ(channel->Written(), "quote");
  After(5000);
  EXPECT_EQ(channel->Written(), "quote" + kHeartBeat);
  EXPECT_EQ(above.bodies, (std::vector<std::string>{"tick"}));
}

TEST_F(PTOPUdpHeartBeatTest, SwitchingOnTwiceStartsOneTimer) {
  reactor.Step();
  layer->EnableHeartbeat(true);
  After(2500);
  layer->EnableHeartbeat(true);  // no change: the timer keeps its phase
  After(2500);
  EXPECT_EQ(channel->Written(), kHeartBeat);
  After(4999);
  EXPECT_EQ(channel->Written(), kHeartBeat);
  EXPECT_TRUE(layer->IsHeartbeatOn());
}

TEST_F(PTOPUdpHeartBeatTest, TwoByteDatagramsAreHeartbeatsAndGoNoFurther) {
  const std::string datagrams[] = {kHeartBeat, "ab", "a", "abc", "`~x"};
  for (const std::string& datagram : datagrams) {
    channel->AddInput(datagram);
    EXPECT_EQ(session.HandleInput(), 0);
  }
  EXPECT_EQ(above.bodies, (std::vector<std::string>{"a", "abc", "`~x"}));
  EXPECT_EQ(above.ids, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(channel->Written(), "");  // nothing is answered
}

TEST_F(PTOPUdpHeartBeatTest, AHeartbeatThatCannotBeSentIsIgnored) {
  channel->FailWrites(true);
  EXPECT_LT(layer->SendHeartBeat(), 0);  // event 0x3002 reached the session
  EXPECT_TRUE(channel->IsConnected());
  channel->FailWrites(false);
  EXPECT_EQ(layer->SendHeartBeat(), 0);
  EXPECT_EQ(channel->Written(), kHeartBeat);
}

TEST(PTOPUdpHeartBeatPackage, WritesTheTwoBytesAtTheBufferStart) {
  CPTOPUdpHeartBeatPackage package;
  package.ConstructAllocate(16, 8);
  EXPECT_EQ(package.MakePTOPUdpHeartBeatPackage(), 2);
  EXPECT_EQ(std::string(package.Address(), package.Length()), kHeartBeat);
  EXPECT_EQ(package.HeadRoom(), 0);
  EXPECT_EQ(package.GetActiveID(), 1);
  EXPECT_EQ(package.MakePackage(), 0);
}
