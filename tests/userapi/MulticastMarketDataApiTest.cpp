// The multicast receiver through the API object created with both flags, in
// a private network namespace, against the test front on 10.0.0.5: the
// group notice on the trading session starts the walk at the session's
// local address, the first datagram of the source sends the channel-ready
// notice (its bytes written here from the layout), subscriptions reach the
// filter, the loss of the trading session resets, and Release joins the
// receiver's thread with no callback after it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MulticastNetwork.h"
#include "RecordingSpi.h"
#include "TestUserApi.h"
#include "support/ManualClock.h"
#include "support/ProcessCounts.h"
#include "support/TempDirectory.h"
#include "support/TestFront.h"
#include "support/WireBytes.h"
#include "userapi/MulticastMDUserApiImplBase.h"

using namespace mc_net;

namespace {

constexpr unsigned int kTidHandshake = 0x18658;
constexpr unsigned int kTidGroupNotice = 0x3012;
constexpr unsigned int kTidChannelReady = 0x3013;

class CDepthSpi : public CRecordingSpi {
 public:
  void OnRtnDepthMarketData(kvq_vemi::CVorelQdxcDepthMarketDataField* record) override {
    if (onDepth) onDepth();
    std::lock_guard<std::mutex> guard(mutex);
    instruments.push_back(record->InstrumentID);
    ++count;
  }
  std::vector<std::string> Instruments() {
    std::lock_guard<std::mutex> guard(mutex);
    return instruments;
  }
  std::function<void()> onDepth;
  std::mutex mutex;
  std::vector<std::string> instruments;
  std::atomic<int> count{0};
};

// The API with both flags on the front at 10.0.0.5, started, its trading
// session up. Lives on the namespace's thread.
struct TApiWorld {
  explicit TApiWorld(CClockSource* clock) {
    api = CTestUserApi::Create(dir.c_str(), true, true);
    api->RegisterSpi(&spi);
    api->SetUdpReceiverClock(clock);
    api->RegisterFront(const_cast<char*>(front.Location().c_str()));
    api->Init();
  }
  ~TApiWorld() {
    if (api != nullptr) api->Release();
  }
  bool Session(int number) { return front.WaitForTid(kTidHandshake, 5000, nullptr, number); }
  void SendGroupNotice() {
    TMessage notice;
    notice.tid = kTidGroupNotice;
    notice.fieldCount = 1;
    notice.body = Field(0x4017, GroupRecord(kGroup, kGroupPort, "10.0.0.5"));
    front.SendMessage(notice);
  }
  int ChannelReadyCount() {
    int n = 0;
    for (const TReceived& r : front.Received()) n += r.message.tid == kTidChannelReady;
    return n;
  }
  void Subscribe(const char* code) {
    char* codes[] = {const_cast<char*>(code)};
    api->SubscribeMarketData(codes, 1);
  }

  TempDirectory temp;
  const std::string dir = temp.path() + "/";
  CTestFront front{50, "10.0.0.5"};
  CDepthSpi spi;
  CTestUserApi* api = nullptr;
};


bool JoinedOn(const std::string& device) {
  return WaitUntil([&] { return JoinedDevices() == std::set<std::string>{device}; }, 5000);
}

}  // namespace

TEST(MulticastMarketDataApiTest, GroupNoticeWalkChannelReadyDeliveryAndReset) {
  InNetwork([] {
    CManualClock clock;
    TApiWorld world(&clock);
    ASSERT_NE(world.api->GetMulticastReceiver(), nullptr);
    ASSERT_TRUE(world.Session(1)) << "no trading session";
    CGroupSender source("10.0.0.5", kGroupPort, "10.0.0.5");
    ASSERT_TRUE(source.Ready());

    // The walk: the trading session's local address first, 10 s later the
    // next interface; a new notice starts again at the front.
    world.SendGroupNotice();
    ASSERT_TRUE(JoinedOn("mca0")) << "the walk did not start at the session's address";
    std::string second;
    for (const TInterface& i : LocalInterfaces()) {
      if (i.address != "10.0.0.5") {
        second = i.device;
        break;
      }
    }
    clock.AdvanceMs(10000);
    ASSERT_TRUE(JoinedOn(second));
    world.SendGroupNotice();
    ASSERT_TRUE(JoinedOn("mca0"));

    // The first datagram: the channel-ready notice, one field 0x4017 of 70
    // bytes with the notice's group, port and source; not delivered.
    world.Subscribe("ab2405");
    ASSERT_TRUE(source.Send(DepthRecord("ab2405", "EXA")));
    TReceived ready;
    ASSERT_TRUE(world.front.WaitForTid(kTidChannelReady, 5000, &ready));
    EXPECT_EQ(ready.message.version, 17);
    EXPECT_EQ(ready.message.chain, 'L');
    EXPECT_EQ(ready.message.series, 0);
    EXPECT_EQ(ready.message.fieldCount, 1);
    EXPECT_EQ(ready.message.requestId, 0u);
    EXPECT_EQ(ready.message.body,
              Bytes({0x40, 0x17, 0, 70}) + "239.1.2.3" + std::string(24, '\0') +
                  Bytes({0, 0, 0x75, 0x31}) + "10.0.0.5" + std::string(25, '\0'));
    ASSERT_TRUE(source.Send(DepthRecord("ab2405", "EXA")));
    ASSERT_TRUE(WaitUntil([&] { return world.spi.count.load() == 1; }));
    EXPECT_EQ(world.ChannelReadyCount(), 1);

    // The loss of the trading session: socket closed, filters cleared.
    world.front.Drop();
    ASSERT_TRUE(WaitUntil([] { return JoinedDevices().empty(); }, 5000))
        << "the group socket outlived the trading session";
    ASSERT_TRUE(world.Session(2)) << "no new trading session";
    world.SendGroupNotice();
    ASSERT_TRUE(JoinedOn("mca0"));
    ASSERT_TRUE(source.Send("go"));
    ASSERT_TRUE(WaitUntil([&] { return world.ChannelReadyCount() == 2; }, 5000));
    ASSERT_TRUE(source.Send(DepthRecord("ab2405", "EXA")));
    world.Subscribe("cd2405");
    ASSERT_TRUE(source.Send(DepthRecord("cd2405", "EXA")));
    ASSERT_TRUE(WaitUntil([&] { return world.spi.count.load() == 2; }));
    EXPECT_EQ(world.spi.Instruments(), (std::vector<std::string>{"ab2405", "cd2405"}))
        << "an instrument subscribed before the loss was delivered";
  });
}

TEST(MulticastMarketDataApiTest, ReleaseJoinsTheReceiverAndNoCallbackFollows) {
  InNetwork([] {
    const int threads = ThreadCount();
    auto* world = new TApiWorld(nullptr);
    ASSERT_TRUE(world->Session(1));
    // Release from the receiver's own thread is refused.
    std::atomic<bool> triedRelease{false};
    world->spi.onDepth = [&] {
      if (!triedRelease.exchange(true)) world->api->Release();
    };
    world->SendGroupNotice();
    ASSERT_TRUE(JoinedOn("mca0"));
    world->Subscribe("ab2405");
    CGroupSender source("10.0.0.5", kGroupPort, "10.0.0.5");
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
      while (flooding.load()) {
        source.Send(DepthRecord("ab2405", "EXA"));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    EXPECT_TRUE(WaitUntil([&] { return world->spi.count.load() > 20; }))
        << "the receiver stopped after the refused Release";
    world->api->Release();
    world->api = nullptr;
    const int after = world->spi.count.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    flooding.store(false);
    flood.join();
    EXPECT_EQ(world->spi.count.load(), after) << "a callback after Release returned";
    delete world;
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == threads; }, 5000))
        << ThreadCount() << " threads, " << threads << " before";
  });
}
