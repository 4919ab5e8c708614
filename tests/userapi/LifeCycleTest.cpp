// Creation, registration, start and release of the user API object.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "CapturedOutput.h"
#include "RecordingSpi.h"
#include "TestUserApi.h"
#include "support/ChildProcess.h"
#include "support/TempDirectory.h"
#include "support/TestFront.h"
#include "userapi/UdpMDUserApiImplBase.h"

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, because
// the stream then yields no characters.
std::string ReadFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates the file and writes exactly these bytes in binary mode, so counter files can be
// planted before Create reads them.
void WriteFile(const std::string& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Six zero bytes: what a counter file holds when nothing is counted, two bytes of day followed by
// a four-byte big-endian count.
const std::string kZeroHeader(6, '\0');

// Each test gets a fresh temporary directory, passed to Create as a path prefix ending in a slash.
class LifeCycleTest : public ::testing::Test {
 protected:
  // Stops the test at once if no directory was made; otherwise m_dir would be "/" and the counter
  // files would go to the root directory.
  void SetUp() override { ASSERT_FALSE(m_temp.path().empty()); }
  TempDirectory m_temp;
  // Initialised after m_temp because members are initialised in declaration order; swapping the
  // two lines would read an unconstructed TempDirectory.
  const std::string m_dir = m_temp.path() + "/";
};

// Pins the exact version text, so any change to that text must also change this test.
TEST_F(LifeCycleTest, VersionText) {
  EXPECT_STREQ(CVorelQdxcUserApi::GetApiVersion(), "v3.6.3_T_20211224 13:58:10");
}

TEST_F(LifeCycleTest, FreshFlowPathGivesDayZeroAndResetsTheAnswerCounters) {
  CTestUserApi* api = CTestUserApi::Create(m_dir.c_str());
  EXPECT_STREQ(api->GetTradingDay(), "19800100");
  api->Release();
  // Release writes the answer-series files and the trading-day file even when the directory
  // started empty, each with a zero day and a zero count.
  EXPECT_EQ(ReadFile(m_dir + "DialogRsp.con"), kZeroHeader);
  EXPECT_EQ(ReadFile(m_dir + "QueryRsp.con"), kZeroHeader);
  EXPECT_EQ(ReadFile(m_dir + "TradingDay.con"), kZeroHeader);
  // No topic subscribed: no topic file.
  struct stat info;
  // A nonzero result from stat means the file does not exist.
  EXPECT_NE(stat((m_dir + "Private.con").c_str(), &info), 0);
}

TEST_F(LifeCycleTest, StoredCountersReadBackOrRestart) {
  // 20261214 is day 17150 = 0x42FE counted from 1 January 1980.
  const std::string day = std::string("\x42\xFE", 2) + std::string("\x00\x00\x00\x07", 4);
  // 0x0000012C is 300, the count that the subscribed topics must read back.
  const std::string counted = std::string("\x42\xFE", 2) + std::string("\x00\x00\x01\x2C", 4);
  // Every series file holds 300, including the two answer series, so the checks below show which
  // counters are reloaded and which restart.
  for (const char* name : {"DialogRsp", "QueryRsp", "TradingDay", "Private", "Public"}) {
    WriteFile(m_dir + name + ".con", std::string(name) == "TradingDay" ? day : counted);
  }
  CTestUserApi* api = CTestUserApi::Create(m_dir.c_str());
  api->SubscribePrivateTopic(kvq_vemi::VOREL_TERT_RESUME);
  api->SubscribePublicTopic(kvq_vemi::VOREL_TERT_QUICK);
  EXPECT_STREQ(api->GetTradingDay(), "20261214");
  // Subscribers 2 and 3 are the private and public topics subscribed above; both read back 300,
  // under a resume type and under a quick type alike.
  EXPECT_EQ(api->GetSubscriber(2)->GetReceivedCount(), 300);
  EXPECT_EQ(api->GetSubscriber(3)->GetReceivedCount(), 300);
  // Subscribers 1 and 4 start at 0 even though their files held 300.
  EXPECT_EQ(api->GetSubscriber(1)->GetReceivedCount(), 0);
  EXPECT_EQ(api->GetSubscriber(4)->GetReceivedCount(), 0);
  api->Release();
  // After Release the topic files keep the stored values unchanged, while both answer-series files
  // go back to zero.
  EXPECT_EQ(ReadFile(m_dir + "TradingDay.con"), day);
  EXPECT_EQ(ReadFile(m_dir + "Private.con"), counted);
  EXPECT_EQ(ReadFile(m_dir + "Public.con"), counted);
  EXPECT_EQ(ReadFile(m_dir + "DialogRsp.con"), kZeroHeader);
  EXPECT_EQ(ReadFile(m_dir + "QueryRsp.con"), kZeroHeader);
}

TEST_F(LifeCycleTest, SubscribingTwiceKeepsOneSubscriberWithTheLastResumeType) {
  CTestUserApi* api = CTestUserApi::Create(m_dir.c_str());
  api->SubscribePrivateTopic(kvq_vemi::VOREL_TERT_RESTART);
  // Kept so that the second subscription can be checked to reuse this same object rather than make
  // a new one.
  CVorelQdxcUserSubscriber* first = api->GetSubscriber(2);
  api->SubscribePrivateTopic(kvq_vemi::VOREL_TERT_QUICK);
  EXPECT_EQ(api->GetSubscriber(2), first);
  // The second call's resume type replaces the first one's on the existing subscriber.
  EXPECT_EQ(first->GetResumeType(), 2);
  // A value outside 0..2 is taken as resume.
  api->SubscribePublicTopic(static_cast<kvq_vemi::VOREL_TE_RESUME_TYPE>(7));
  EXPECT_EQ(api->GetSubscriber(3)->GetResumeType(), 1);
  api->Release();
}

TEST_F(LifeCycleTest, NameServerUserRecordIs28Bytes) {
  CTestUserApi* api = CTestUserApi::Create(m_dir.c_str());
  kvq_vemi::CVorelQdxcLirnUserInfoField info;
  memset(&info, 'x', sizeof info);  // no terminators at all
  // All 11 bytes are filled; the stored record keeps only 10 of them followed by a zero.
  memcpy(info.BrokerID, "ABCDEFGHIJK", 11);
  // All 16 bytes are filled; the stored record keeps 15 and then a zero, so the record is 11 + 16
  // + 1 login-mode byte = 28 bytes.
  memcpy(info.UserID, "user-0123456789abcdef", 16);
  info.LoginMode = '3';
  api->RegisterLirnUserInfo(&info);
  const std::string expected = std::string("ABCDEFGHIJ") + std::string(1, '\0') +
                               std::string("user-0123456789") + std::string(1, '\0') + "3";
  EXPECT_EQ(std::string(api->GetLirnUserInfo(), 28), expected);
  // Passing a null pointer clears all 28 bytes of the record.
  api->RegisterLirnUserInfo(nullptr);
  EXPECT_EQ(std::string(api->GetLirnUserInfo(), 28), std::string(28, '\0'));
  api->Release();
}

// One row of the table: the two flags passed to Create, which receivers should exist afterwards,
// and the fronts the UDP receiver should hold.
struct ReceiverCase {
  bool udp;
  bool multicast;
  bool udpCreated;
  bool multicastCreated;
  std::vector<std::string> udpFronts;
};

TEST_F(LifeCycleTest, ReceiverChoiceOfTheTwoFlags) {
  // Only the UDP flag alone makes a UDP receiver; both flags together make only the multicast one.
  // The UDP fronts take the registered tcp and ssl locations with the scheme replaced and the host
  // and port kept.
  const ReceiverCase cases[] = {
      {false, false, false, false, {}},
      {false, true, false, false, {}},
      {true, false, true, false, {"udpp://127.0.0.1:7001", "udpp://127.0.0.2:7002"}},
      {true, true, false, true, {}},
  };
  for (const ReceiverCase& c : cases) {
    CTestUserApi* api = CTestUserApi::Create(m_dir.c_str(), c.udp, c.multicast);
    api->RegisterFront(const_cast<char*>("tcp://127.0.0.1:7001"));
    api->RegisterFront(const_cast<char*>("ssl://127.0.0.2:7002"));
    CUdpMDUserApiImplBase* receiver = api->GetUdpReceiver();
    // The flags are streamed so that a failure names its row.
    EXPECT_EQ(receiver != nullptr, c.udpCreated) << c.udp << c.multicast;
    EXPECT_EQ(api->GetMulticastReceiver() != nullptr, c.multicastCreated)
        << c.udp << c.multicast;
    EXPECT_EQ(receiver != nullptr ? receiver->GetFronts() : std::vector<std::string>(),
              c.udpFronts)
        << c.udp << c.multicast;
    api->Release();
  }
}

TEST_F(LifeCycleTest, UdpLocationTooLongRegistersNoUdpFront) {
  const std::string dir = m_dir;
  // Runs in a child process so that its standard output, including the message printed by
  // RegisterFront, can be compared in full.
  ChildResult r = RunInChild([&] {
    CTestUserApi* api = CTestUserApi::Create(dir.c_str(), true, false);
    api->RegisterFront(const_cast<char*>("socks5://127.0.0.1:1080/user:pass@127.0.0.1:1081"));
    api->RegisterFront(const_cast<char*>(
        "socks5://127.0.0.1:1080/a-rather-long-user-name:a-rather-long-password@127.0.0.1:1081"));
    // Only the first socks5 location became a UDP front, so the count is 1.
    printf("fronts %zu\n", api->GetUdpReceiver()->GetFronts().size());
    api->Release();
  });
  EXPECT_TRUE(r.exited) << r.out;
  EXPECT_EQ(r.out,
            "RegisterFront: no UDP front for "
            "[socks5://127.0.0.1:1080/a-rather-long-user-name:a-rather-long-password@127.0.0.1:"
            "1081]: it needs ':' and at most 71 characters\n"
            "fronts 1\n");
}

// Each case runs in its own child, because a signal disposition stays set for the whole process.
TEST_F(LifeCycleTest, WakeSignalHandlerOnlyOverTheDefault) {
  ChildResult r = RunInChild([] {
    // SIGUSR1 is reset to the default first, so that PrepareCreation finds the default action in
    // place.
    signal(SIGUSR1, SIG_DFL);
    // The object is deleted at once; only the handler it installs is under test.
    delete CVorelQdxcUserApiImplBase::PrepareCreation();
    // Would end the process without the library's handler.
    raise(SIGUSR1);
    printf("survived\n");
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.out, "survived\n");
  // Static so that a lambda with no captures can reach it, since only a lambda without captures
  // converts to the function pointer that signal takes.
  static std::atomic<int> own{0};
  r = RunInChild([] {
    // The process's own handler is installed first; PrepareCreation must leave it in place, so
    // raising the signal runs it and sets own to 1.
    signal(SIGUSR1, [](int) { own = 1; });
    delete CVorelQdxcUserApiImplBase::PrepareCreation();
    raise(SIGUSR1);
    printf("own %d\n", own.load());
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.out, "own 1\n");
}

TEST_F(LifeCycleTest, ReleaseWithoutInit) {
  CTestUserApi* api = CTestUserApi::Create(m_dir.c_str());
  api->RegisterFront(const_cast<char*>("tcp://127.0.0.1:1"));
  api->SubscribePrivateTopic(kvq_vemi::VOREL_TERT_RESUME);
  // Without Init no thread runs, and Join returns 0 at once.
  EXPECT_EQ(api->Join(), 0);
  api->Release();
}

TEST_F(LifeCycleTest, ReleaseWithAFrontThatNeverAnswers) {
  // A listener that never accepts: connects complete in the backlog, nothing
  // is ever read or written by the front.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays zero, so bind lets the system choose one.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  // Reads back the chosen port to build the location string.
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::string location = "tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  CRecordingSpi spi;
  CTestUserApi* api = CTestUserApi::Create(m_dir.c_str());
  api->RegisterSpi(&spi);
  api->RegisterFront(const_cast<char*>(location.c_str()));
  api->Init();
  // Gives the thread started by Init time to connect into the listener's backlog.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  api->Release();
  // The count is taken after Release returns; an unchanged count 50 ms later shows that no
  // callback ran after Release.
  const int calls = spi.CallCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(spi.CallCount(), calls);
  // The listener is closed only after Release, so the pending connection stays open for as long as
  // the API holds it.
  close(fd);
}

TEST_F(LifeCycleTest, ReleaseWithALiveSessionAndNoCallbackAfterIt) {
  CTestFront front(20);
  ASSERT_TRUE(front.Ready());
  CRecordingSpi spi;
  CTestUserApi* api = CTestUserApi::Create(m_dir.c_str());
  api->RegisterSpi(&spi);
  api->RegisterFront(const_cast<char*>(front.Location().c_str()));
  api->Init();
  // The test stops if the front has not seen this transaction id within 5000 ms.
  ASSERT_TRUE(front.WaitForTid(0x18658, 5000));
  // Traffic while releasing: heartbeats and answers keep the reactor busy.
  kvq_vemi::CVorelQdxcUserLogoutField logout{};
  EXPECT_EQ(api->ReqUserLogout(&logout, 1), 0);
  // The joiner must be inside Join before Release deletes the object: a
  // Join that starts after Release is a use after free of the caller's own.
  std::atomic<bool> joining{false};
  std::thread joiner([&] {
    joining = true;
    // Join blocks on the running session and returns 1 once Release ends it.
    EXPECT_EQ(api->Join(), 1);
  });
  EXPECT_TRUE(WaitUntil([&] { return joining.load(); }));
  // The flag is set just before Join is called; the extra 30 ms lets the thread actually enter
  // Join.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  api->Release();
  joiner.join();
  const int calls = spi.CallCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(spi.CallCount(), calls);
  // Release closes the session, and the front sees the connection drop.
  EXPECT_TRUE(WaitUntil([&] { return !front.Connected(); }));
}

// A front whose scheme is a typo is named once, at registration; the good
// front beside it connects.
TEST_F(LifeCycleTest, FrontOfAnUnknownSchemeIsNamedOnceAndTheOthersConnect) {
  // The flag is atomic because the library's thread sets it while the test thread reads it.
  struct CConnectedSpi : CVorelQdxcUserSpi {
    void OnFrontConnected() override { connected = true; }
    std::atomic<bool> connected{false};
  } spi;
  CTestFront front(20);
  ASSERT_TRUE(front.Ready());
  CTestUserApi* api = CTestUserApi::Create(m_dir.c_str());
  api->RegisterSpi(&spi);
  // Standard error is captured before the bad front is registered, because the message is printed
  // at registration.
  CCapturedOutput err(STDERR_FILENO);
  api->RegisterFront(const_cast<char*>("foo://127.0.0.1:1"));
  api->RegisterFront(const_cast<char*>(front.Location().c_str()));
  api->Init();
  const bool connected = WaitUntil([&] { return spi.connected.load(); });
  // The text is taken only after the good front has connected, so a single line also shows that
  // the connection attempts printed nothing more.
  const std::string text = err.Take();
  api->Release();
  EXPECT_TRUE(connected);
  EXPECT_EQ(text,
            "foo://127.0.0.1:1: the scheme \"foo\" is not one this library knows (tcp, tcp6, ssl, "
            "ssl6, socks4, socks4a, socks5); this location is never connected\n");
}

TEST_F(LifeCycleTest, JoinFromACallbackReturnsAtOnceAndReleaseStillWaitsForTheThread) {
  CTestFront front(20);
  ASSERT_TRUE(front.Ready());
  // Joins from OnFrontConnected, then stays in the callback a while.
  class CJoiningSpi : public CRecordingSpi {
   public:
    void OnFrontConnected() override {
      // exchange lets only the first OnFrontConnected act; any later reconnection returns at once.
      if (entered.exchange(true)) return;
      // Join called on the library's own thread returns 0 immediately instead of waiting on
      // itself.
      joined = api->Join();
      // Keeps the callback running so that Release starts while the callback is still inside it.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      left = true;
    }
    CVorelQdxcUserApi* api = nullptr;
    std::atomic<bool> entered{false};
    std::atomic<int> joined{-1};
    std::atomic<bool> left{false};
  } spi;
  CTestUserApi* api = CTestUserApi::Create(m_dir.c_str());
  spi.api = api;
  api->RegisterSpi(&spi);
  api->RegisterFront(const_cast<char*>(front.Location().c_str()));
  api->Init();
  // -1 is the starting value, meaning Join has not been called yet.
  ASSERT_TRUE(WaitUntil([&] { return spi.joined.load() != -1; })) << "no OnFrontConnected";
  EXPECT_EQ(spi.joined.load(), 0);
  EXPECT_FALSE(spi.left.load());
  api->Release();
  // Release must wait for the callback thread, so left is already true when it returns.
  EXPECT_TRUE(spi.left.load()) << "Release returned while a callback still ran";
}

TEST_F(LifeCycleTest, ReleaseFromACallbackIsRefused) {
  CTestFront front(20);
  ASSERT_TRUE(front.Ready());
  CTestUserApi* api = CTestUserApi::Create(m_dir.c_str());
  std::atomic<bool> returned{false};
  // The hook runs on a library thread for each package dispatched.
  api->OnDispatch([&](CQDXCPackage* package, unsigned short) {
    // returned makes the refused Release happen only once, on the first package with this id.
    if (package->GetTransactionId() == 0x18659 && !returned) {
      api->Release();
      returned = true;
    }
  });
  api->RegisterFront(const_cast<char*>(front.Location().c_str()));
  CCapturedOutput err(STDERR_FILENO);
  api->Init();
  const bool didReturn = WaitUntil([&] { return returned.load(); });
  const std::string text = err.Take();
  // The real Release, made from the test thread.
  api->Release();
  EXPECT_TRUE(didReturn);
  EXPECT_EQ(text,
            "CVorelQdxcUserApi::Release refused on a library thread: call it from an application "
            "thread\n");
}

}  // namespace
