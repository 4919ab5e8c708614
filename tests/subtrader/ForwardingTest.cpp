// The operations that pass straight to the user API, and the nine callbacks
// that pass from it to the application's callback object, the kept AppType
// changing first.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "RecordingSubTraderSpi.h"
#include "SubTraderUnderTest.h"
#include "userapi/CapturedOutput.h"

namespace {

using TNames = std::vector<std::string>;
using TWords = std::vector<std::uintptr_t>;

// Builds the wrapper directly over a recording user API: construction's only inner call is
// RegisterSpi, the kept AppType starts at '4', and Release reaches the inner object as a second
// call.
TEST(ForwardingTest, CreationRegistersTheWrapperWithTheUserApi) {
  auto log = std::make_shared<TInnerLog>();
  auto* api = new CQdxcSubTraderApiImpl(new CRecordingUserApi(log));
  ASSERT_EQ(log->Names(), TNames{"RegisterSpi"});
  // The comparison needs the wrapper seen as a CVorelQdxcUserSpi, since a base's address can
  // differ from the object's own.
  EXPECT_EQ(log->calls[0].argument, static_cast<CVorelQdxcUserSpi*>(api));
  EXPECT_EQ(api->GetAppType(), '4');
  api->Release();
  EXPECT_EQ(log->Names(), (TNames{"RegisterSpi", "Release"}));
}

// One operation of the table: name is both the trace label and the single call name expected in
// the inner log, argument is the pointer that call must carry (nullptr where there is none) and
// value its integer, the topic type or the request id.
struct TForwardCase {
  const char* name;
  // Calls the operation; its result (0 for none).
  std::function<long(kvq_vemi::CVorelQdxcSubTraderApi*)> call;
  const void* argument;
  long value;
};

TEST(ForwardingTest, OperationsPassArgumentsAndResultsUnchanged) {
  char front[] = "tcp://127.0.0.1:1";
  char nameServer[] = "tcp://127.0.0.1:2";
  kvq_vemi::CVorelQdxcLirnUserInfoField lirn = {};
  kvq_vemi::CVorelQdxcReqAuthenticateField authenticate = {};
  kvq_vemi::CVorelQdxcUserLogoutField logout = {};
  kvq_vemi::CVorelQdxcPosiFreezeField freeze = {};
  kvq_vemi::CVorelQdxcQryInvestorPositionField position = {};
  using TApi = kvq_vemi::CVorelQdxcSubTraderApi;
  const std::vector<TForwardCase> cases = {
      {"Join", [](TApi* a) { return a->Join(); }, nullptr, 0},
      {"RegisterFront", [&](TApi* a) { a->RegisterFront(front); return 0L; }, front, 0},
      {"RegisterNameServer", [&](TApi* a) { a->RegisterNameServer(nameServer); return 0L; },
       nameServer, 0},
      {"RegisterLirnUserInfo", [&](TApi* a) { a->RegisterLirnUserInfo(&lirn); return 0L; }, &lirn,
       0},
      {"SubscribePrivateTopic",
       [](TApi* a) { a->SubscribePrivateTopic(kvq_vemi::VOREL_TERT_QUICK); return 0L; }, nullptr,
       kvq_vemi::VOREL_TERT_QUICK},
      {"SubscribePublicTopic",
       [](TApi* a) { a->SubscribePublicTopic(kvq_vemi::VOREL_TERT_RESUME); return 0L; }, nullptr,
       kvq_vemi::VOREL_TERT_RESUME},
      {"ReqAuthenticate", [&](TApi* a) { return a->ReqAuthenticate(&authenticate, 11); },
       &authenticate, 11},
      {"ReqUserLogout", [&](TApi* a) { return a->ReqUserLogout(&logout, 12); }, &logout, 12},
      {"ReqPosiFreezeInsert", [&](TApi* a) { return a->ReqPosiFreezeInsert(&freeze, 13); },
       &freeze, 13},
      {"ReqQryInvestorPosition",
       [&](TApi* a) { return a->ReqQryInvestorPosition(&position, 14); }, &position, 14},
  };
  // Incremented before each case, so the inner results run from 41 for Join to 50 for
  // ReqQryInvestorPosition; a distinct value per case shows that the returned number belongs to
  // this call.
  int result = 40;
  for (const TForwardCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh wrapper per case; clearing the log drops the RegisterSpi made at creation, so the
    // call under test is the only entry.
    CSubTraderUnderTest subTrader;
    subTrader.log->calls.clear();
    subTrader.log->results[c.name] = ++result;
    const long returned = c.call(subTrader.api);
    ASSERT_EQ(subTrader.log->Names(), TNames{c.name});
    EXPECT_EQ(subTrader.log->calls[0].argument, c.argument);
    EXPECT_EQ(subTrader.log->calls[0].value, c.value);
    // The void operations return nothing to compare.
    if (std::string(c.name).rfind("Register", 0) != 0 &&
        std::string(c.name).rfind("Subscribe", 0) != 0) {
      // rfind at position 0 is a prefix test, so only Join and the four Req operations reach this
      // check, each expected to return exactly the result set for it.
      EXPECT_EQ(returned, result);
    }
  }
  CSubTraderUnderTest subTrader;
  // GetTradingDay must give back what the recording user API holds as its trading day.
  EXPECT_EQ(subTrader.api->GetTradingDay(), subTrader.log->tradingDay);
}

// Authenticating with '1' sets the kept AppType; Init must then be the only inner call and leave
// the AppType at its starting '4'.
TEST(ForwardingTest, InitResetsTheAppTypeBeforeTheUserApisInit) {
  CSubTraderUnderTest subTrader;
  subTrader.Authenticate('1');
  subTrader.log->calls.clear();
  subTrader.api->Init();
  EXPECT_EQ(subTrader.log->Names(), TNames{"Init"});
  EXPECT_EQ(subTrader.api->GetAppType(), '4');
}

struct TCallbackCase {
  const char* what;
  std::function<void(CVorelQdxcUserSpi*)> call;
  const char* name;
  // Recorded as words: pointers through Word, nullptr as 0, bool as 0 or 1 and ints as they are,
  // e.g. {Word(&authenticate), Word(&ok), 5, 0} for a non-last answer to request 5.
  TWords arguments;
  char appTypeAfter;  // seen by the callback object; the AppType before is '2'
};

// A response information record zeroed except for its ErrorID.
kvq_vemi::CVorelQdxcRspInfoField Info(int errorId) {
  kvq_vemi::CVorelQdxcRspInfoField info = {};
  info.ErrorID = errorId;
  return info;
}

// Turns a pointer into an integer so pointer and integer arguments share one TWords vector.
std::uintptr_t Word(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

// Statics keep the records alive after return and at one address, so each lambda's pointer and the
// Word recorded as expected agree; AppType is set to '1' on every call.
std::vector<TCallbackCase> CallbackCases() {
  static kvq_vemi::CVorelQdxcRspAuthenticateField authenticate = {};
  authenticate.AppType = '1';
  static kvq_vemi::CVorelQdxcRspUserLoginField login = {};
  static kvq_vemi::CVorelQdxcUserLogoutField logout = {};
  static kvq_vemi::CVorelQdxcPosiFreezeField freeze = {};
  static kvq_vemi::CVorelQdxcInvestorPositionField position = {};
  static kvq_vemi::CVorelQdxcRspInfoField ok = Info(0);
  static kvq_vemi::CVorelQdxcRspInfoField failed = Info(3);
  using TSpi = CVorelQdxcUserSpi;
  // Starting from '2': an authentication answer with a record and error 0 or no information takes
  // the record's AppType, here '1'; a failed one or one without record keeps '2'; a lost
  // connection, a failed login and a logout answer go to '4'; every other callback leaves '2'.
  return {
      {"connected", [](TSpi* s) { s->OnFrontConnected(); }, "OnFrontConnected", {}, '2'},
      {"disconnected", [](TSpi* s) { s->OnFrontDisconnected(0x1001); }, "OnFrontDisconnected",
       {0x1001}, '4'},
      {"heartbeat warning", [](TSpi* s) { s->OnHeartBeatWarning(30); }, "OnHeartBeatWarning",
       {30}, '2'},
      {"authenticated without information",
       [](TSpi* s) { s->OnRspAuthenticate(&authenticate, nullptr, 5, true); },
       "OnRspAuthenticate", {Word(&authenticate), 0, 5, 1}, '1'},
      {"authenticated with error 0",
       [](TSpi* s) { s->OnRspAuthenticate(&authenticate, &ok, 5, false); }, "OnRspAuthenticate",
       {Word(&authenticate), Word(&ok), 5, 0}, '1'},
      {"authentication failed",
       [](TSpi* s) { s->OnRspAuthenticate(&authenticate, &failed, 5, true); },
       "OnRspAuthenticate", {Word(&authenticate), Word(&failed), 5, 1}, '2'},
      {"authentication answer without record",
       [](TSpi* s) { s->OnRspAuthenticate(nullptr, &ok, 5, true); }, "OnRspAuthenticate",
       {0, Word(&ok), 5, 1}, '2'},
      {"logged in", [](TSpi* s) { s->OnRspUserLogin(&login, &ok, 6, true); }, "OnRspUserLogin",
       {Word(&login), Word(&ok), 6, 1}, '2'},
      {"logged in without information",
       [](TSpi* s) { s->OnRspUserLogin(&login, nullptr, 6, true); }, "OnRspUserLogin",
       {Word(&login), 0, 6, 1}, '2'},
      {"login failed", [](TSpi* s) { s->OnRspUserLogin(nullptr, &failed, 6, true); },
       "OnRspUserLogin", {0, Word(&failed), 6, 1}, '4'},
      {"logged out", [](TSpi* s) { s->OnRspUserLogout(&logout, &ok, 7, true); },
       "OnRspUserLogout", {Word(&logout), Word(&ok), 7, 1}, '4'},
      {"position frozen", [](TSpi* s) { s->OnRspPosiFreezeInsert(&freeze, &failed, 8, false); },
       "OnRspPosiFreezeInsert", {Word(&freeze), Word(&failed), 8, 0}, '2'},
      {"positions", [](TSpi* s) { s->OnRspQryInvestorPosition(&position, &ok, 9, true); },
       "OnRspQryInvestorPosition", {Word(&position), Word(&ok), 9, 1}, '2'},
      {"error", [](TSpi* s) { s->OnRspError(&failed, 10, true); }, "OnRspError",
       {Word(&failed), 10, 1}, '2'},
  };
}

TEST(ForwardingTest, CallbacksReachTheApplicationAfterTheAppTypeChanges) {
  for (const TCallbackCase& c : CallbackCases()) {
    SCOPED_TRACE(c.what);
    CSubTraderUnderTest subTrader;
    CRecordingSubTraderSpi spi;
    // The recording object reads appTypeNow during each call, so the recorded appType is what the
    // application saw inside the callback; matching appTypeAfter shows the change came before
    // forwarding.
    spi.appTypeNow = [&] { return subTrader.api->GetAppType(); };
    subTrader.api->RegisterSpi(&spi);
    subTrader.Authenticate('2');
    // Authenticate may itself have delivered calls to spi, so only the one call added by the case
    // is checked.
    const size_t before = spi.Calls().size();
    c.call(subTrader.Callbacks());
    const auto calls = spi.Calls();
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back().name, c.name);
    EXPECT_EQ(calls.back().arguments, c.arguments);
    EXPECT_EQ(calls.back().appType, c.appTypeAfter);
    EXPECT_EQ(subTrader.api->GetAppType(), c.appTypeAfter);
  }
}

// Other callbacks of the user API keep their empty defaults.
TEST(ForwardingTest, OtherCallbacksReachNothing) {
  CSubTraderUnderTest subTrader;
  CRecordingSubTraderSpi spi;
  subTrader.api->RegisterSpi(&spi);
  kvq_vemi::CVorelQdxcOrderField order = {};
  subTrader.Callbacks()->OnRtnOrder(&order);
  subTrader.Callbacks()->OnRspOrderInsert(nullptr, nullptr, 1, true);
  EXPECT_TRUE(spi.Calls().empty());
}

TEST(ForwardingTest, WithoutCallbackObjectNothingIsCalledAndTheAppTypeStillChanges) {
  for (const TCallbackCase& c : CallbackCases()) {
    SCOPED_TRACE(c.what);
    CSubTraderUnderTest subTrader;
    CRecordingSubTraderSpi spi;
    subTrader.api->RegisterSpi(&spi);
    // Registering nullptr after a real object detaches it; the AppType must still follow the same
    // table as with a callback object.
    subTrader.api->RegisterSpi(nullptr);
    subTrader.Authenticate('2');
    c.call(subTrader.Callbacks());
    EXPECT_TRUE(spi.Calls().empty());
    EXPECT_EQ(subTrader.api->GetAppType(), c.appTypeAfter);
  }
}

// The user API cannot stop its thread from inside its own callback, which
// would go on calling a deleted wrapper: refused, and the wrapper stays.
TEST(ForwardingTest, ReleaseInsideACallbackIsRefused) {
  CSubTraderUnderTest subTrader;
  CRecordingSubTraderSpi spi;
  subTrader.api->RegisterSpi(&spi);
  // afterCall makes the callback itself call Release, from inside the user API's callback.
  spi.afterCall = [&](const std::string&) { subTrader.api->Release(); };
  // Captures what is written to descriptor 2 while the callback runs, where the refusal text is
  // expected.
  CCapturedOutput error(2);
  subTrader.Callbacks()->OnFrontConnected();
  EXPECT_EQ(error.Take(),
            "CVorelQdxcSubTraderApi::Release refused inside a callback: call it from an "
            "application thread\n");
  EXPECT_FALSE(subTrader.log->released);
  // Cleared so the next callback does not try again; the wrapper, still alive, forwards it.
  spi.afterCall = nullptr;
  subTrader.Callbacks()->OnHeartBeatWarning(1);
  EXPECT_TRUE(spi.Has("OnHeartBeatWarning"));
}

}  // namespace
