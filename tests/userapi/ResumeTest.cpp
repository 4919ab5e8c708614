// Resume points of the login, the dissemination notice and the order of
// dispatching and counting, against the loopback test front.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ApiWithFront.h"

namespace {

// The series is written as 2 big-endian bytes and the number as 4; the -1 used below is cast to
// unsigned, so it travels as the all-ones 4-byte pattern.
std::string ResumePoint(unsigned short series, int number) {
  return Field(0x1001, BigEndian(series, 2) + BigEndian(static_cast<unsigned int>(number), 4));
}

// Each notice body is its index as 4 big-endian bytes in field 0x0010, so every published notice
// differs from the others.
std::string Notice(unsigned int i) { return Field(0x0010, BigEndian(i, 4)); }

class ResumeTest : public ApiWithFront {
 protected:
  // Stored counts: "Private" 57 and "Public" 9 of the trading day 20261214.
  void StoreCounts() {
    // Each file is truncated and rewritten, and each ofstream is a temporary that flushes and
    // closes at the end of its statement, so all three files are complete before Start runs.
    std::ofstream(m_dir + "TradingDay.con", std::ios::binary)
        << std::string("\x42\xFE\x00\x00\x00\x00", 6);
    std::ofstream(m_dir + "Private.con", std::ios::binary)
        << std::string("\x42\xFE\x00\x00\x00\x39", 6);
    std::ofstream(m_dir + "Public.con", std::ios::binary)
        << std::string("\x42\xFE\x00\x00\x00\x09", 6);
  }

  // The login record is all zeros; returning false on any nonzero code lets WaitUntil retry the
  // login until a reconnected session accepts it.
  bool Login(int requestId) {
    kvq_vemi::CVorelQdxcReqUserLoginField login{};
    return m_api->ReqUserLogin(&login, requestId) == 0;
  }

  // With three private notices counted: a new connection and login, which
  // resumes after them, and a fourth notice. Each of the four is dispatched
  // once, on its series, and counted.
  void ExpectEachNoticeOnceAcrossAReconnect() {
    m_front.Drop();
    ASSERT_TRUE(m_front.WaitForTid(kTidHandshake, 5000, nullptr, 2));
    ASSERT_TRUE(WaitUntil([&] { return Login(2); }));
    TReceived login;
    // Series 2 must resume after the three notices already counted, so the front has no reason to
    // replay any of them on the new session.
    ASSERT_TRUE(m_front.WaitForTid(0x3000, 5000, &login, 2));
    EXPECT_NE(login.message.body.find(ResumePoint(2, 3)), std::string::npos)
        << "the login does not resume the topic after its three notices";
    // Notice 4 is published only after the second login, so it arrives live; the count reaching 4
    // shows it was added on top of the three.
    m_front.Publish(2, 0xF001, Notice(4));
    ASSERT_TRUE(WaitUntil([&] { return m_api->GetSubscriber(2)->GetReceivedCount() == 4; }));
    ASSERT_TRUE(Marker());
    // The expected list holds each of 1 to 4 exactly once, so a replay of 1 to 3 after the
    // reconnect would show up as duplicates and fail the comparison.
    std::vector<std::pair<unsigned short, unsigned int>> notices;
    for (const TDispatched& d : m_api->Dispatched()) {
      if (d.tid == 0xF001) notices.emplace_back(d.series, d.number);
    }
    const std::vector<std::pair<unsigned short, unsigned int>> expected = {
        {2, 1}, {2, 2}, {2, 3}, {2, 4}};
    EXPECT_EQ(notices, expected);
  }
};

// Resume types for series 2 and 3, and the number each must carry in the login's resume point.
struct ResumeCase {
  kvq_vemi::VOREL_TE_RESUME_TYPE privateType;
  kvq_vemi::VOREL_TE_RESUME_TYPE publicType;
  int privateNumber;
  int publicNumber;
};

TEST_F(ResumeTest, LoginCarriesEachSubscribersResumePointInSeriesOrder) {
  // Resume sends the stored count (57 private, 9 public), quick sends -1 and restart sends 0, so
  // the two cases cover all three types between them.
  const ResumeCase cases[] = {
      {kvq_vemi::VOREL_TERT_RESUME, kvq_vemi::VOREL_TERT_QUICK, 57, -1},
      {kvq_vemi::VOREL_TERT_RESTART, kvq_vemi::VOREL_TERT_RESUME, 0, 9},
  };
  m_front.SetTradingDay("20261214");
  for (const ResumeCase& c : cases) {
    // The front's dissemination notices of the case before moved the counts.
    StoreCounts();
    Start([&](CTestUserApi* api) {
      api->SubscribePrivateTopic(c.privateType);
      api->SubscribePublicTopic(c.publicType);
    });
    // The request id is the case's index plus one, so the two logins are told apart.
    ASSERT_TRUE(Login(static_cast<int>(&c - cases) + 1));
    TReceived login;
    // Passing Sessions() waits for the login on the latest connection, since each case creates its
    // own API.
    ASSERT_TRUE(m_front.WaitForTid(0x3000, 5000, &login, m_front.Sessions()));
    // The login record (0x1002, 261 bytes), then series 1, 2, 3, 4.
    ASSERT_GT(login.message.body.size(), 4u + 261u);
    // The field header is id 0x1002 and length 0x0105, which is 261; the resume points start right
    // after those 4 + 261 bytes.
    EXPECT_EQ(login.message.body.substr(0, 4), Bytes({0x10, 0x02, 0x01, 0x05}));
    // All four series appear in order 1 to 4; series 1 and 4 carry 0 in both cases whatever the
    // topic subscriptions.
    EXPECT_EQ(login.message.body.substr(4 + 261),
              ResumePoint(1, 0) + ResumePoint(2, c.privateNumber) +
                  ResumePoint(3, c.publicNumber) + ResumePoint(4, 0));
    // Clearing m_api after Release lets the next case's Start create a fresh API without anything
    // touching the released one.
    m_api->Release();
    m_api = nullptr;
  }
}

TEST_F(ResumeTest, DisseminationMovesTheCountAndTheReplayFollows) {
  StoreCounts();
  m_front.SetTradingDay("20261214");
  // All 60 are published before Start, so whatever series 2 receives is a replay chosen by the
  // login's resume point.
  for (unsigned int i = 1; i <= 60; ++i) m_front.Publish(2, 0xF001, Notice(i));
  // While a notice is handled, the count is still that of the one before.
  std::vector<std::pair<unsigned int, int>> seen;
  Start([&seen](CTestUserApi* api) {
    api->SubscribePrivateTopic(kvq_vemi::VOREL_TERT_RESUME);
    api->OnDispatch([&seen, api](CQDXCPackage* package, unsigned short series) {
      if (series == 2) {
        seen.emplace_back(package->GetSequenceNumber(), api->GetSubscriber(2)->GetReceivedCount());
      }
    });
  });
  ASSERT_TRUE(Login(1));
  ASSERT_TRUE(WaitUntil([&] { return m_api->GetSubscriber(2)->GetReceivedCount() == 60; }));
  ASSERT_TRUE(Marker());
  // Only 58 to 60 are dispatched because the stored count 57 makes the login resume after them;
  // notice 58 sees 57, so the count moves only after the handler returns.
  const std::vector<std::pair<unsigned int, int>> expected = {{58, 57}, {59, 58}, {60, 59}};
  EXPECT_EQ(seen, expected);
  std::ifstream in(m_dir + "Private.con", std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), {});
  // The file must no longer hold what StoreCounts wrote: it keeps the first two bytes and takes
  // the count reached after the 60 notices.
  EXPECT_EQ(file, std::string("\x42\xFE\x00\x00\x00\x3C", 6));
}

TEST_F(ResumeTest, QuickResumeTakesOnlyWhatIsPublishedAfterTheLogin) {
  // The count reaches 5 for notices published before the login, yet none of them is dispatched;
  // only notice 6, published afterwards, gives the single series-3 dispatch.
  for (unsigned int i = 1; i <= 5; ++i) m_front.Publish(3, 0xF001, Notice(i));
  Start([](CTestUserApi* api) { api->SubscribePublicTopic(kvq_vemi::VOREL_TERT_QUICK); });
  ASSERT_TRUE(Login(1));
  ASSERT_TRUE(WaitUntil([&] { return m_api->GetSubscriber(3)->GetReceivedCount() == 5; }));
  m_front.Publish(3, 0xF001, Notice(6));
  ASSERT_TRUE(WaitUntil([&] { return m_api->GetSubscriber(3)->GetReceivedCount() == 6; }));
  ASSERT_TRUE(Marker());
  int notices = 0;
  for (const TDispatched& d : m_api->Dispatched()) notices += d.series == 3;
  EXPECT_EQ(notices, 1);
}

TEST_F(ResumeTest, GapEndsTheSessionAndTheNextLoginResumesWithoutLoss) {
  Start([](CTestUserApi* api) { api->SubscribePrivateTopic(kvq_vemi::VOREL_TERT_RESUME); });
  ASSERT_TRUE(Login(1));
  m_front.Publish(2, 0xF001, Notice(1));
  ASSERT_TRUE(WaitUntil([&] { return m_api->GetSubscriber(2)->GetReceivedCount() == 1; }));
  // After InjectGap the next notice arrives numbered 3, leaving 2 missing; the API ends the
  // session rather than count past the hole.
  m_front.InjectGap(2);
  m_front.Publish(2, 0xF001, Notice(2));  // arrives numbered 3
  ASSERT_TRUE(WaitUntil([&] { return m_spi.Has("OnFrontDisconnected 4097"); }));
  ASSERT_TRUE(m_front.WaitForTid(kTidHandshake, 5000, nullptr, 2));
  // Notice 3 is published while the session is down; the relogin resumes after the one counted
  // notice, so 2 and 3 are replayed and the numbers come out 1, 2, 3 with neither loss nor repeat.
  m_front.Publish(2, 0xF001, Notice(3));
  ASSERT_TRUE(WaitUntil([&] { return Login(2); }));
  ASSERT_TRUE(WaitUntil([&] { return m_api->GetSubscriber(2)->GetReceivedCount() == 3; }));
  std::vector<unsigned int> numbers;
  for (const TDispatched& d : m_api->Dispatched()) {
    if (d.series == 2) numbers.push_back(d.number);
  }
  EXPECT_EQ(numbers, (std::vector<unsigned int>{1, 2, 3}));
}

// A topic subscribed while the session is up is registered with that
// session at once, as if subscribed before Init.
TEST_F(ResumeTest, TopicSubscribedBeforeTheLoginOnTheLiveSessionIsCounted) {
  // The three notices exist before Start; subscribing after Start but before the login still puts
  // series 2 in the login's resume points, so they are replayed and counted.
  for (unsigned int i = 1; i <= 3; ++i) m_front.Publish(2, 0xF001, Notice(i));
  Start();
  m_api->SubscribePrivateTopic(kvq_vemi::VOREL_TERT_RESUME);
  ASSERT_TRUE(Login(1));
  ASSERT_TRUE(WaitUntil([&] { return m_api->GetSubscriber(2)->GetReceivedCount() == 3; }))
      << "the replay named by the login was not counted";
  ExpectEachNoticeOnceAcrossAReconnect();
}

TEST_F(ResumeTest, TopicSubscribedAfterTheLoginTakesItsDayAndTheLiveNotices) {
  // "Private" holds 57 of 20261214; the login brings 20261215.
  StoreCounts();
  // The front's trading day differs from the stored one, so the topic subscribed after the login
  // begins at count 0 instead of 57.
  m_front.SetTradingDay("20261215");
  Start();
  ASSERT_TRUE(Login(1));
  // Waiting for the login answer's dispatch makes the subscription come strictly after the login
  // is done.
  ASSERT_TRUE(WaitUntil([&] { return DispatchCount(0x3001) == 1; }));
  m_api->SubscribePrivateTopic(kvq_vemi::VOREL_TERT_RESUME);
  EXPECT_EQ(m_api->GetSubscriber(2)->GetReceivedCount(), 0) << "the new trading day's count";
  // The login did not name the topic; the front sends its notices anyway.
  for (unsigned int i = 1; i <= 3; ++i) {
    // Publish keeps each notice on the front's series 2 for later replays, and SendMessage pushes
    // the same series, number and body down the live session at once, since the login never asked
    // for this topic.
    m_front.Publish(2, 0xF001, Notice(i));
    TMessage notice;
    notice.series = 2;
    notice.tid = 0xF001;
    notice.number = i;
    notice.fieldCount = 1;
    notice.body = Notice(i);
    m_front.SendMessage(notice);
  }
  ASSERT_TRUE(WaitUntil([&] { return m_api->GetSubscriber(2)->GetReceivedCount() == 3; }))
      << "the live notices were not counted";
  ExpectEachNoticeOnceAcrossAReconnect();
}

}  // namespace
