// Market-data and for-quote subscriptions and the multicast channel-ready
// notice: package splitting, record cutting, the multicast filter and the
// exact bytes on the wire, against the loopback test front.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ApiWithFront.h"
#include "MarketDataBytes.h"
#include "userapi/MulticastMDUserApiImplBase.h"
#include "userapi/MulticastSubscriptionFilter.h"
#include "userapi/SubscriptionPackages.h"

using namespace md_bytes;

namespace {

// The fields of a package body: (id, bytes).
std::vector<std::pair<unsigned short, std::string>> Fields(const std::string& body) {
  // Each field is a 2-byte big-endian id and a 2-byte big-endian length, followed by that many
  // bytes. For example, 24 41 00 1F followed by 31 bytes gives (0x2441, those 31 bytes). The loop
  // stops when fewer than 4 bytes remain, and substr shortens a field that runs past the end.
  std::vector<std::pair<unsigned short, std::string>> fields;
  size_t at = 0;
  while (at + 4 <= body.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(body.data() + at);
    const unsigned short id = static_cast<unsigned short>(p[0] << 8 | p[1]);
    const size_t length = static_cast<size_t>(p[2] << 8 | p[3]);
    fields.emplace_back(id, body.substr(at + 4, length));
    at += 4 + length;
  }
  return fields;
}

// The packages of one kind that the front received, in order.
std::vector<TMessage> OfTid(CTestFront& front, unsigned int tid) {
  // Packages are kept in arrival order, so index 0 is the first one sent.
  std::vector<TMessage> out;
  for (const TReceived& r : front.Received()) {
    if (r.message.tid == tid) out.push_back(r.message);
  }
  return out;
}

// Waits until the front has received count packages of the kind.
bool WaitForCount(CTestFront& front, unsigned int tid, int count, int timeoutMs = 5000) {
  // The predicate holds only at exactly count packages, so a surplus package does not satisfy it.
  return front.WaitFor([&](const std::vector<TReceived>& received) {
    int n = 0;
    for (const TReceived& r : received) n += r.message.tid == tid;
    return n == count;
  }, timeoutMs);
}

// The 20-byte header of a package the library sends directly: version 17,
// chain 'L', series 0, the tid, number 0, the field count, the content
// length, request id 0.
std::string DirectHeader(unsigned int tid, int fields, int length) {
  // The header parts are 4, 4, 4, 2, 2 and 4 bytes, 20 in all. A field of 31 bytes takes 35 with
  // its id and length, so 114 of them give a content length of 3990.
  return Bytes({17, 'L', 0, 0}) + BigEndian(tid, 4) + BigEndian(0, 4) + BigEndian(fields, 2) +
         BigEndian(length, 2) + BigEndian(0, 4);
}

// Each call is recorded as "kind first-entry count". The first entry is read only when count is
// positive, so a zero count records an empty entry and a double space.
class CRecordingFilter : public IMulticastSubscriptionFilter {
 public:
  void SubscribeMarketData(char** ids, int count) override { Add("sub", ids, count); }
  void UnSubscribeMarketData(char** ids, int count) override { Add("unsub", ids, count); }
  void SubscribeMarketDataByExchange(kvq_vemi::CVorelQdxcExchangeField* e, int count) override {
    // e[0] is read only for a positive count.
    m_calls.push_back("subex " + std::string(count > 0 ? e[0].ExchangeID : "") + " " +
                      std::to_string(count));
  }
  void UnSubscribeMarketDataByExchange(kvq_vemi::CVorelQdxcExchangeField* e, int count) override {
    m_calls.push_back("unsubex " + std::string(count > 0 ? e[0].ExchangeID : "") + " " +
                      std::to_string(count));
  }
  std::vector<std::string> m_calls;

 private:
  void Add(const char* what, char** ids, int count) {
    m_calls.push_back(std::string(what) + " " + (count > 0 ? ids[0] : "") + " " +
                      std::to_string(count));
  }
};

// Fake package steps: a package holds `room` fields; sends answer in turn.
struct TFakePackages {
  // room is how many entries a package holds. answers gives each send's return value in turn, and
  // any send past the list returns 0. sent keeps only the packages whose send returned 0.
  int room;
  std::vector<int> answers;
  std::vector<std::vector<int>> sent;  // the entries of each package sent
  std::vector<int> current;
  size_t sends = 0;

  TPackageSteps Steps() {
    // The three steps are: start a package (clears current), add one entry (false when the package
    // is full) and send (returns the next answer).
    return {[this] { current.clear(); },
            [this](const void* record) {
              // Returning false when the package is full means the entry was not taken. The order
              // check later requires that entry to open the next package, so nothing is lost.
              if (static_cast<int>(current.size()) == room) return false;
              current.push_back(*static_cast<const int*>(record));
              return true;
            },
            [this] {
              const int answer = sends < answers.size() ? answers[sends] : 0;
              ++sends;
              if (answer == 0) sent.push_back(current);
              return answer;
            }};
  }
};

}  // namespace

// The cases cover these outcomes. 115 entries in packages of 114 make two sends of 114 and 1. A
// zero or negative count still sends one empty package. A failed first send returns its -1 and
// records nothing. With room 3 and 7 entries, a failure on the second send ends the call, so the
// third package is never sent.
TEST(SubscriptionPackagesTest, EntriesFillPackagesAndAFailedSendEndsTheCall) {
  struct Case {
    const char* name;
    int count;
    int room;
    std::vector<int> answers;
    std::vector<size_t> sizes;  // of the packages sent
    int result;
    size_t sends;
  };
  const Case cases[] = {
      {"115 in 114", 115, 114, {}, {114, 1}, 0, 2},
      {"exactly full", 114, 114, {}, {114}, 0, 1},
      {"none", 0, 114, {}, {0}, 0, 1},
      {"negative count", -3, 114, {}, {0}, 0, 1},
      {"no session", 5, 114, {-1}, {}, -1, 1},
      {"lost between packages", 7, 3, {0, -1}, {3}, -1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFakePackages fake{c.room, c.answers, {}, {}, 0};
    int value = 0;
    const int result = SendEntriesInPackages(
        c.count, [&value](int i) -> const void* { return &(value = i); }, fake.Steps());
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(fake.sends, c.sends);
    ASSERT_EQ(fake.sent.size(), c.sizes.size());
    int next = 0;
    for (size_t p = 0; p < fake.sent.size(); p++) {
      ASSERT_EQ(fake.sent[p].size(), c.sizes[p]);
      // next runs on across packages, so the entries must be 0, 1, 2, … over all packages
      // together.
      for (int entry : fake.sent[p]) EXPECT_EQ(entry, next++);  // in array order, none lost
    }
  }
}

// Subscribes each instrument whose depth notice it is given, from the
// reactor thread.
class CSubscribingSpi : public CRecordingSpi {
 public:
  // This subscribes from inside a market-data callback, so SubscribeMarketData has to work while a
  // callback is running.
  void OnRtnDepthMarketData(kvq_vemi::CVorelQdxcDepthMarketDataField* record) override {
    char* codes[] = {record->InstrumentID};
    results.push_back(api->SubscribeMarketData(codes, 1));
  }
  CTestUserApi* api = nullptr;
  // Only the reactor thread writes results, and the test reads it after the packages have arrived.
  std::vector<int> results;  // reactor thread only
};

// The callback object outlives the API object, which TearDown releases.
class SubscriptionTest : public ApiWithFront {
 protected:
  CSubscribingSpi m_subscribingSpi;
};

// The 115 codes go out in two packages of 114 and 1. The 40-character code is cut to 30 characters
// and a NUL. The null entry is sent as 31 zero bytes in its place rather than skipped, so the
// codes after it keep their positions.
TEST_F(SubscriptionTest, InstrumentCodesSplitAt114AndAreCut) {
  Start();
  std::vector<std::string> codes;
  for (int i = 0; i < 115; i++) codes.push_back("c" + std::to_string(i));
  codes[1] = std::string(40, 'L');
  std::vector<char*> pointers;
  for (std::string& code : codes) pointers.push_back(&code[0]);
  pointers[2] = nullptr;
  EXPECT_EQ(m_api->SubscribeMarketData(pointers.data(), 115), 0);
  ASSERT_TRUE(WaitForCount(m_front, 0x4401, 2));

  const std::vector<TMessage> sent = OfTid(m_front, 0x4401);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(MessageBytes(sent[0]).substr(0, 20), DirectHeader(0x4401, 114, 114 * 35));
  const auto first = Fields(sent[0].body);
  ASSERT_EQ(first.size(), 114u);
  EXPECT_EQ(first[0], std::make_pair<unsigned short>(0x2441, Text("c0", 31)));
  EXPECT_EQ(first[1].second, std::string(30, 'L') + '\0');
  EXPECT_EQ(first[2].second, std::string(31, '\0'));
  // The second package holds only the 115th code, c114.
  EXPECT_EQ(MessageBytes(sent[1]),
            DirectHeader(0x4401, 1, 35) + Bytes({0x24, 0x41, 0, 31}) + Text("c114", 31));
}

// An exchange field is 71 bytes: ID 9, name 61 and property 1. With its 4-byte id and length that
// makes 75, so a package of 53 has 3975 content bytes. The arrays filled without a NUL are cut to
// 8 and 60 characters, each followed by a NUL.
TEST_F(SubscriptionTest, ExchangesSplitAt53AndAreCut) {
  Start();
  std::vector<kvq_vemi::CVorelQdxcExchangeField> exchanges(54);
  for (size_t i = 0; i < exchanges.size(); i++) {
    memset(&exchanges[i], 0, sizeof exchanges[i]);
    const std::string id = "E" + std::to_string(i);
    memcpy(exchanges[i].ExchangeID, id.c_str(), id.size());
    exchanges[i].ExchangeProperty = '1';
  }
  memset(exchanges[0].ExchangeID, 'I', sizeof exchanges[0].ExchangeID);  // no NUL
  memset(exchanges[0].ExchangeName, 'N', sizeof exchanges[0].ExchangeName);
  EXPECT_EQ(m_api->UnSubscribeMarketDataByExchange(exchanges.data(), 54), 0);
  ASSERT_TRUE(WaitForCount(m_front, 0x4407, 2));

  const std::vector<TMessage> sent = OfTid(m_front, 0x4407);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(MessageBytes(sent[0]).substr(0, 20), DirectHeader(0x4407, 53, 53 * 75));
  const auto first = Fields(sent[0].body);
  ASSERT_EQ(first.size(), 53u);
  EXPECT_EQ(first[0].first, 0x0001);
  EXPECT_EQ(first[0].second, std::string(8, 'I') + '\0' + std::string(60, 'N') + '\0' + "1");
  // The 54th exchange, E53, goes alone in the second package.
  EXPECT_EQ(MessageBytes(sent[1]), DirectHeader(0x4407, 1, 75) + Bytes({0, 1, 0, 71}) +
                                       Text("E53", 9) + Text("", 61) + "1");
}

// With a null array and a count of 0, each of the six calls still sends one package of header
// only, with 0 fields and length 0.
TEST_F(SubscriptionTest, NoEntriesSendOneEmptyPackageOfEachKind) {
  Start();
  struct Row {
    unsigned int tid;
    int (*call)(CTestUserApi*);
  };
  const Row rows[] = {
      {0x4401, [](CTestUserApi* a) { return a->SubscribeMarketData(nullptr, 0); }},
      {0x4403, [](CTestUserApi* a) { return a->UnSubscribeMarketData(nullptr, 0); }},
      {0x4409, [](CTestUserApi* a) { return a->SubscribeForQuoteRsp(nullptr, 0); }},
      {0x440B, [](CTestUserApi* a) { return a->UnSubscribeForQuoteRsp(nullptr, 0); }},
      {0x4405, [](CTestUserApi* a) { return a->SubscribeMarketDataByExchange(nullptr, 0); }},
      {0x4407, [](CTestUserApi* a) { return a->UnSubscribeMarketDataByExchange(nullptr, 0); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tid);
    EXPECT_EQ(row.call(m_api), 0);
    TReceived got;
    ASSERT_TRUE(m_front.WaitForTid(row.tid, 5000, &got));
    EXPECT_EQ(MessageBytes(got.message), DirectHeader(row.tid, 0, 0));
  }
}

// No session was started, so each call returns -1 and nothing reaches the front. The filter is
// still told of every call except the two for-quote ones, including the call with count 0, which
// is recorded as "sub  0".
TEST_F(SubscriptionTest, WithoutSessionNothingIsSentButTheFilterIsTold) {
  m_api = CTestUserApi::Create(m_dir.c_str());
  CRecordingFilter filter;
  m_api->SetMulticastFilter(&filter);
  char code[] = "ag2612";
  char* codes[] = {code};
  kvq_vemi::CVorelQdxcExchangeField exchange;
  memset(&exchange, 0, sizeof exchange);
  strcpy(exchange.ExchangeID, "SHFE");
  EXPECT_EQ(m_api->SubscribeMarketData(codes, 1), -1);
  EXPECT_EQ(m_api->UnSubscribeMarketData(codes, 1), -1);
  EXPECT_EQ(m_api->SubscribeForQuoteRsp(codes, 1), -1);
  EXPECT_EQ(m_api->UnSubscribeForQuoteRsp(codes, 1), -1);
  EXPECT_EQ(m_api->SubscribeMarketDataByExchange(&exchange, 1), -1);
  EXPECT_EQ(m_api->UnSubscribeMarketDataByExchange(&exchange, 1), -1);
  EXPECT_EQ(m_api->SubscribeMarketData(codes, 0), -1);
  // The for-quote subscriptions never reach the filter.
  const std::vector<std::string> expected = {"sub ag2612 1", "unsub ag2612 1", "subex SHFE 1",
                                             "unsubex SHFE 1", "sub  0"};
  EXPECT_EQ(filter.m_calls, expected);
  EXPECT_TRUE(m_front.Received().empty());
}

// A null array with a positive count has no entries: each of the six
// operations returns what it returns without a multicast receiver, and no
// filter is handed an entry to read, neither a recording one nor the
// receiver of an API object made with both flags.
TEST_F(SubscriptionTest, NullArrayWithACountReadsNoEntry) {
  // This filter never reads the entries it is given. It only counts calls that were handed a null
  // array with a positive count.
  class CNullArrayFilter : public IMulticastSubscriptionFilter {
   public:
    void SubscribeMarketData(char** ids, int count) override { Note(ids, count); }
    void UnSubscribeMarketData(char** ids, int count) override { Note(ids, count); }
    void SubscribeMarketDataByExchange(kvq_vemi::CVorelQdxcExchangeField* e, int count) override {
      Note(e, count);
    }
    void UnSubscribeMarketDataByExchange(kvq_vemi::CVorelQdxcExchangeField* e,
                                         int count) override {
      Note(e, count);
    }
    // Calls handed a null array with a positive count.
    int unreadable = 0;

   private:
    void Note(const void* entries, int count) { unreadable += entries == nullptr && count > 0; }
  } recording;
  // Three API objects are made in their own directories: one without a filter, one with the
  // counting filter, and one made with both flags. Only the last registers the front, and the next
  // line checks that this leaves it with a receiver.
  m_api = CTestUserApi::Create((m_dir + "plain").c_str());
  CTestUserApi* filtered = CTestUserApi::Create((m_dir + "filtered").c_str());
  filtered->SetMulticastFilter(&recording);
  CTestUserApi* multicast = CTestUserApi::Create((m_dir + "multicast").c_str(), true, true);
  multicast->RegisterFront(const_cast<char*>(m_front.Location().c_str()));
  ASSERT_NE(multicast->GetMulticastReceiver(), nullptr);

  struct Row {
    const char* name;
    int (*call)(CTestUserApi*);
  };
  const Row rows[] = {
      {"SubscribeMarketData", [](CTestUserApi* a) { return a->SubscribeMarketData(nullptr, 2); }},
      {"UnSubscribeMarketData",
       [](CTestUserApi* a) { return a->UnSubscribeMarketData(nullptr, 2); }},
      {"SubscribeForQuoteRsp", [](CTestUserApi* a) { return a->SubscribeForQuoteRsp(nullptr, 2); }},
      {"UnSubscribeForQuoteRsp",
       [](CTestUserApi* a) { return a->UnSubscribeForQuoteRsp(nullptr, 2); }},
      {"SubscribeMarketDataByExchange",
       [](CTestUserApi* a) { return a->SubscribeMarketDataByExchange(nullptr, 2); }},
      {"UnSubscribeMarketDataByExchange",
       [](CTestUserApi* a) { return a->UnSubscribeMarketDataByExchange(nullptr, 2); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int plain = row.call(m_api);
    // None of the objects has a session, so the plain one returns -1, and the other two must
    // return the same.
    EXPECT_EQ(plain, -1);
    EXPECT_EQ(row.call(filtered), plain);
    EXPECT_EQ(row.call(multicast), plain);
  }
  EXPECT_EQ(recording.unreadable, 0);
  // Nothing was marked: not even an empty code or exchange.
  EXPECT_FALSE(multicast->GetMulticastReceiver()->Delivers("", ""));
  // m_api is released by TearDown, so only the two extra objects are released here.
  filtered->Release();
  multicast->Release();
}

// The filter hears of the subscription before its package leaves: while the
// filter holds the call, the front gets nothing.
TEST_F(SubscriptionTest, FilterIsToldBeforeThePackageLeaves) {
  // While inside the filter call, this waits up to 300 ms for a package of the kind to arrive.
  // sentBeforeFilter starts true so that a filter that is never called still fails the check
  // below.
  class CWaitingFilter : public CRecordingFilter {
   public:
    void SubscribeMarketDataByExchange(kvq_vemi::CVorelQdxcExchangeField* e, int count) override {
      CRecordingFilter::SubscribeMarketDataByExchange(e, count);
      sentBeforeFilter = WaitForCount(*front, 0x4405, 1, 300);
    }
    CTestFront* front = nullptr;
    bool sentBeforeFilter = true;
  } filter;
  filter.front = &m_front;
  Start();
  m_api->SetMulticastFilter(&filter);
  kvq_vemi::CVorelQdxcExchangeField exchange;
  memset(&exchange, 0, sizeof exchange);
  strcpy(exchange.ExchangeID, "DCE");
  EXPECT_EQ(m_api->SubscribeMarketDataByExchange(&exchange, 1), 0);
  EXPECT_FALSE(filter.sentBeforeFilter);
  // The package arrives only after the filter has returned.
  EXPECT_TRUE(WaitForCount(m_front, 0x4405, 1));
  EXPECT_EQ(filter.m_calls, std::vector<std::string>{"subex DCE 1"});
}

// The field is GroupIP 33, port 4 and SourceIP 33, 70 bytes in all, or 74 with its id and length.
// Port 30001 is 0x7531 big-endian. The 33 'x's with no NUL are cut to 32 and a NUL.
TEST_F(SubscriptionTest, ChannelReadyNoticeBytes) {
  Start();
  CQDXMulticastGroupInfoField group;
  memset(&group, 0, sizeof group);
  strcpy(group.GroupIP, "239.1.2.3");
  group.GroupPort = 30001;
  memset(group.SourceIP, 'x', sizeof group.SourceIP);  // 33 characters, no NUL
  EXPECT_EQ(m_api->NotifyMulticastChannelReady(&group), 0);
  TReceived got;
  ASSERT_TRUE(m_front.WaitForTid(0x3013, 5000, &got));
  // Field 0x4017 of 70 bytes: GroupIP[33], GroupPort, SourceIP[33].
  EXPECT_EQ(MessageBytes(got.message),
            DirectHeader(0x3013, 1, 74) + Bytes({0x40, 0x17, 0, 70}) + Text("239.1.2.3", 33) +
                Bytes({0, 0, 0x75, 0x31}) + std::string(32, 'x') + '\0');
}

// A market-data callback, which runs under the market-data lock, may
// subscribe; so may another thread at the same time.
TEST_F(SubscriptionTest, SubscribingFromACallbackAndAnotherThread) {
  CSubscribingSpi& spi = m_subscribingSpi;
  Start();
  spi.api = m_api;
  m_api->RegisterSpi(&spi);
  const int kPackages = 200;
  std::atomic<int> otherFailures{0};
  // This thread subscribes 200 times while the callbacks below subscribe from the reactor thread,
  // so both paths run at the same time.
  std::thread other([&] {
    char code[] = "other";
    char* codes[] = {code};
    for (int i = 0; i < kPackages; i++) otherFailures += m_api->SubscribeMarketData(codes, 1) != 0;
  });
  // Each package from the front leads to one OnRtnDepthMarketData call, which subscribes once. The
  // instrument codes cycle through i0 to i6.
  for (int i = 0; i < kPackages; i++) {
    TMessage message;
    message.tid = 0xF103;
    message.body = UpdateTime("i" + std::to_string(i % 7), "X");
    ASSERT_TRUE(m_front.SendMessage(message));
  }
  other.join();
  // 2 * kPackages counts the 200 subscriptions from the thread plus the 200 from the callbacks.
  ASSERT_TRUE(WaitForCount(m_front, 0x4401, 2 * kPackages, 10000)) << "subscriptions missing";
  ASSERT_TRUE(Marker());
  EXPECT_EQ(otherFailures.load(), 0);
  // Every subscription made from a callback returned 0. None was refused while the thread was
  // subscribing too.
  EXPECT_EQ(spi.results, std::vector<int>(kPackages, 0));
}
