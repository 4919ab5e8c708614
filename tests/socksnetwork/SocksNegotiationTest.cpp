// The SOCKS negotiations against a scripted proxy: request bytes written by
// hand from the SOCKS 4, 4A and 5 layouts, every reply form and every
// failure with its result code and text.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "socksnetwork/ScriptedProxy.h"
#include "socksnetwork/SocksInfo.h"
#include "socksnetwork/SocksNegotiation.h"
#include "socksnetwork/SocksWait.h"

namespace {

// Widens the negotiation wait to 2000 ms for each test and restores kSocksDefaultWaitMs afterwards
// so later tests see the default.
class SocksNegotiationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSocksWaitMs(2000);
    ASSERT_TRUE(proxy.ok());
  }
  void TearDown() override { SetSocksWaitMs(kSocksDefaultWaitMs); }

  ScriptedProxy proxy;
};

// Canned replies reused by several tests; each is written before the negotiation starts, so the
// client finds it already queued.
const Bytes kGranted4 = {0x00, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const Bytes kNoAuthSelected = {0x05, 0x00};
const Bytes kConnectedIPv4 = {0x05, 0x00, 0x00, 0x01, 0x0A, 0x00, 0x00, 0x01, 0x1F, 0x90};

TEST_F(SocksNegotiationTest, Socks4SendsResolvedAddressAndUserId) {
  proxy.Answer(kGranted4);
  EXPECT_EQ(socks4_connect(proxy.client(), "trader", "127.0.0.1", 8080, false), 0);
  EXPECT_EQ(proxy.Received(),
            Concat({{0x04, 0x01, 0x1F, 0x90, 0x7F, 0x00, 0x00, 0x01}, TextZ("trader")}));
  EXPECT_STREQ(GetProxyInfo(), "SOCKS4 request granted.\n");
}

TEST_F(SocksNegotiationTest, Socks4KeepsAtMost253UserIdCharacters) {
  proxy.Answer(kGranted4);
  std::string user(300, 'u');
  // A 300-character user is cut to 253 characters before the terminator; port 1 appears as 0x00
  // 0x01.
  EXPECT_EQ(socks4_connect(proxy.client(), user.c_str(), "127.0.0.1", 1, false), 0);
  EXPECT_EQ(proxy.Received(), Concat({{0x04, 0x01, 0x00, 0x01, 0x7F, 0x00, 0x00, 0x01},
                                      TextZ(std::string(253, 'u'))}));
}

TEST_F(SocksNegotiationTest, Socks4aSendsTheNameForTheProxyToResolve) {
  struct Case {
    std::string user;
    std::string host;
  };
  // 9 + 200 + 61 bytes exceed the 262-byte request: the name follows in a
  // second write, the bytes on the wire are the same.
  const Case cases[] = {{"", "front.example"}, {std::string(200, 'a'), std::string(60, 'h')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    // Each case gets a fresh pair so its Received bytes hold only that negotiation.
    ScriptedProxy own;
    ASSERT_TRUE(own.ok());
    own.Answer(kGranted4);
    EXPECT_EQ(socks4_connect(own.client(), c.user.c_str(), c.host.c_str(), 443, true), 0);
    EXPECT_EQ(
        own.Received(),
        Concat({{0x04, 0x01, 0x01, 0xBB, 0x00, 0x00, 0x00, 0x01}, TextZ(c.user), TextZ(c.host)}));
    EXPECT_STREQ(GetProxyInfo(), "SOCKS4a request granted.\n");
  }
}

TEST_F(SocksNegotiationTest, Socks4RefusalsGiveTheirTexts) {
  struct Case {
    unsigned char code;
    const char* text;
  };
  const Case cases[] = {
      {91, "Can't complete SOCKS4 connection to 10.1.2.3:8080. (91), request rejected or failed."},
      {92,
       "Can't complete SOCKS4 connection to 10.1.2.3:8080. (92), request rejected because "
       "SOCKS server cannot connect to identd on the client."},
      {93,
       "Can't complete SOCKS4 connection to 10.1.2.3:8080. (93), request rejected because the "
       "client program and identd report different user-ids."},
      {94, "Can't complete SOCKS4 connection to 10.1.2.3:8080. (94), Unknown."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ScriptedProxy own;
    ASSERT_TRUE(own.ok());
    own.Answer({0x00, c.code, 0x1F, 0x90, 0x0A, 0x01, 0x02, 0x03});
    EXPECT_EQ(socks4_connect(own.client(), "", "127.0.0.1", 80, false), 2);
    EXPECT_STREQ(GetProxyInfo(), c.text);
  }
}

TEST_F(SocksNegotiationTest, Socks4BrokenRepliesFailWithoutNewText) {
  // One reply is three bytes instead of eight, the other has a wrong first byte; closing the
  // answers makes the short one end in end of stream instead of a wait.
  const Bytes replies[] = {{0x00, 0x5A, 0x00}, {0x04, 0x5A, 0, 0, 0, 0, 0, 0}};
  for (const Bytes& reply : replies) {
    ScriptedProxy own;
    ASSERT_TRUE(own.ok());
    SetProxyInfo("earlier");
    own.Answer(reply);
    own.CloseAnswers();
    EXPECT_EQ(socks4_connect(own.client(), "", "127.0.0.1", 80, false), 2);
    // Broken replies fail without setting a text, so the earlier one survives.
    EXPECT_STREQ(GetProxyInfo(), "earlier");
  }
}

TEST_F(SocksNegotiationTest, Socks5WithoutUserOffersOnlyNoAuthentication) {
  // The trailing "after" lets the test see that the client read no further than the reply.
  proxy.Answer(Concat({kNoAuthSelected, kConnectedIPv4, Text("after")}));
  SetProxyInfo("earlier");
  EXPECT_EQ(socks5_connect(proxy.client(), "", "", "front.example", 8080, false), 0);
  // Without a user only method 0x00 is offered; the request carries name length 13 before
  // "front.example" and 8080 as 0x1F 0x90.
  EXPECT_EQ(
      proxy.Received(),
      Concat(
          {{0x05, 0x01, 0x00}, {0x05, 0x01, 0x00, 0x03, 13}, Text("front.example"), {0x1F, 0x90}}));
  // Success leaves the text alone, and the reply is consumed exactly.
  EXPECT_STREQ(GetProxyInfo(), "earlier");
  EXPECT_EQ(proxy.LeftForClient(), Text("after"));
}

TEST_F(SocksNegotiationTest, Socks5WithUserAuthenticatesWhenAsked) {
  proxy.Answer(Concat({{0x05, 0x02}, {0x01, 0x00}, kConnectedIPv4}));
  EXPECT_EQ(socks5_connect(proxy.client(), "u1", "pw", "10.0.0.1", 8080, false), 0);
  EXPECT_EQ(proxy.Received(), Concat({{0x05, 0x02, 0x00, 0x02},
                                      {0x01, 0x02, 'u', '1', 0x02, 'p', 'w'},
                                      {0x05, 0x01, 0x00, 0x03, 8},
                                      Text("10.0.0.1"),
                                      {0x1F, 0x90}}));
}

TEST_F(SocksNegotiationTest, Socks5SendsNoCredentialsWhenTheProxyNeedsNone) {
  proxy.Answer(Concat({kNoAuthSelected, kConnectedIPv4}));
  // The proxy chose no authentication, so no credentials follow even though a user was given.
  EXPECT_EQ(socks5_connect(proxy.client(), "u1", "pw", "h", 1, false), 0);
  EXPECT_EQ(proxy.Received(),
            Concat({{0x05, 0x02, 0x00, 0x02}, {0x05, 0x01, 0x00, 0x03, 1, 'h', 0x00, 0x01}}));
}

TEST_F(SocksNegotiationTest, Socks5SendsEmptyCredentialsWhenAskedWithoutUser) {
  proxy.Answer(Concat({{0x05, 0x02}, {0x01, 0x00}, kConnectedIPv4}));
  EXPECT_EQ(socks5_connect(proxy.client(), "", "", "h", 1, false), 0);
  // Asked for user/password without a user, the client sends zero-length user and password fields.
  EXPECT_EQ(proxy.Received(), Concat({{0x05, 0x01, 0x00},
                                      {0x01, 0x00, 0x00},
                                      {0x05, 0x01, 0x00, 0x03, 1, 'h', 0x00, 0x01}}));
}

TEST_F(SocksNegotiationTest, Socks5ResolvingLocallySendsTheAddress) {
  proxy.Answer(Concat({kNoAuthSelected, kConnectedIPv4}));
  // With the last argument true the host goes out as an IPv4 address, type 1, instead of as a
  // name.
  EXPECT_EQ(socks5_connect(proxy.client(), "", "", "127.0.0.1", 8080, true), 0);
  EXPECT_EQ(
      proxy.Received(),
      Concat({{0x05, 0x01, 0x00}, {0x05, 0x01, 0x00, 0x01, 0x7F, 0x00, 0x00, 0x01, 0x1F, 0x90}}));
}

TEST_F(SocksNegotiationTest, Socks5ReplyFormsAreReadWhole) {
  const Bytes forms[] = {
      {0x05, 0x00, 0x00, 0x01, 127, 0, 0, 1, 0x1F, 0x90},
      // Names shorter than 3 characters end before the 10th byte.
      {0x05, 0x00, 0x00, 0x03, 0, 0x1F, 0x90},
      Concat({{0x05, 0x00, 0x00, 0x03, 1}, Text("a"), {0x1F, 0x90}}),
      Concat({{0x05, 0x00, 0x00, 0x03, 2}, Text("ab"), {0x1F, 0x90}}),
      Concat({{0x05, 0x00, 0x00, 0x03, 3}, Text("abc"), {0x1F, 0x90}}),
      Concat({{0x05, 0x00, 0x00, 0x03, 20}, Text("proxy-side.example.x"), {0x1F, 0x90}}),
      {0x05, 0x00, 0x00, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x1F, 0x90},
  };
  // Finding exactly "DATA" left shows each bound address was read by its own length: 4 bytes for
  // IPv4, 1 + n for a name, 16 for IPv6, plus 2 for the port; a zero-length name makes the whole
  // reply 4 + 1 + 0 + 2 = 7 bytes.
  for (const Bytes& form : forms) {
    SCOPED_TRACE(form.size());
    ScriptedProxy own;
    ASSERT_TRUE(own.ok());
    own.Answer(Concat({kNoAuthSelected, form, Text("DATA")}));
    EXPECT_EQ(socks5_connect(own.client(), "", "", "h", 1, false), 0);
    EXPECT_EQ(own.LeftForClient(), Text("DATA"));
  }
}

TEST_F(SocksNegotiationTest, Socks5FailuresGiveTheirCodesAndTexts) {
  struct Case {
    const char* name;
    const char* user;
    Bytes answers;
    int result;
    const char* text;
  };
  const char* kNoMethod =
      "No authentication method was acceptable. (It is quite likely that the SOCKS5 server "
      "wanted a username/password, since none was supplied to the server on this connection.)";
  const Case cases[] = {
      {"short selection", "", {0x05}, 2, "Unable to receive initial SOCKS5 response."},
      {"selection version",
       "",
       {0x04, 0x00},
       2,
       "Received invalid version in initial SOCKS5 response."},
      {"gssapi", "", {0x05, 0x01}, 2, "SOCKS5 GSSAPI per-message authentication is not supported."},
      {"no method, user given", "u", {0x05, 0xFF}, 2, "No authentication method was acceptable."},
      {"no method, no user", "", {0x05, 0xFF}, 2, kNoMethod},
      {"undocumented method",
       "",
       {0x05, 0x07},
       2,
       "Undocumented SOCKS5 mode attempted to be used by server."},
      {"no sub-negotiation answer",
       "u",
       {0x05, 0x02, 0x01},
       2,
       "Unable to receive SOCKS5 sub-negotiation response."},
      {"user rejected",
       "u",
       {0x05, 0x02, 0x01, 0x01},
       2,
       "User was rejected by the SOCKS5 server (1 1)."},
      {"short reply",
       "",
       {0x05, 0x00, 0x05, 0x00, 0x00},
       2,
       "Failed to receive SOCKS5 connect request ack."},
      {"reply version", "", Concat({kNoAuthSelected, {0x04, 0x00, 0, 1, 0, 0, 0, 0, 0, 0}}), 2,
       "SOCKS5 reply has wrong version, version should be 5."},
      {"refused", "", Concat({kNoAuthSelected, {0x05, 0x05, 0, 1, 10, 0, 0, 1, 0x1F, 0x90}}), 2,
       "Can't complete SOCKS5 connection to 10.0.0.1:8080. (5)"},
      {"cut name reply", "", Concat({kNoAuthSelected, {0x05, 0x00, 0x00, 0x03, 20}, Text("proxy")}),
       2, "Failed to receive SOCKS5 connect request ack."},
      {"cut IPv6 reply", "", Concat({kNoAuthSelected, {0x05, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0}}), 2,
       "Failed to receive SOCKS5 connect request ack."},
      {"unknown address type", "", Concat({kNoAuthSelected, {0x05, 0, 0, 9, 0, 0, 0, 0, 0, 0}}), 2,
       "SOCKS5 reply has an unknown address type (9)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedProxy own;
    ASSERT_TRUE(own.ok());
    own.Answer(c.answers);
    own.CloseAnswers();
    SetProxyInfo("earlier");
    // Every case closes the answers first, so a short answer ends in end of stream and gives 2
    // rather than the timeout result 4.
    EXPECT_EQ(socks5_connect(own.client(), c.user, "pw", "h", 1, false), c.result);
    EXPECT_STREQ(GetProxyInfo(), c.text);
  }
}

TEST_F(SocksNegotiationTest, Socks5SilentProxyTimesOut) {
  SetSocksWaitMs(100);
  SetProxyInfo("earlier");
  // Nothing is answered and the answers stay open, so after 100 ms the wait gives 4; only the
  // method selection was sent.
  EXPECT_EQ(socks5_connect(proxy.client(), "", "", "h", 1, false), 4);
  EXPECT_STREQ(GetProxyInfo(), "SOCKS5 read timeout");
  EXPECT_EQ(proxy.Received(), Bytes({0x05, 0x01, 0x00}));
}

TEST_F(SocksNegotiationTest, Socks5ErrorConditionWhileWaitingForTheSelection) {
  // Urgent data on the client's end is an error condition during the wait, giving 5.
  proxy.AnswerUrgent('!');
  EXPECT_EQ(socks5_connect(proxy.client(), "", "", "h", 1, false), 5);
  EXPECT_STREQ(GetProxyInfo(), "SOCKS5 read error occured");
}

TEST_F(SocksNegotiationTest, Socks5OverlongFieldsAreRefusedBeforeAnythingIsSent) {
  std::string longText(256, 'x');
  SetProxyInfo("earlier");
  // A 256-character host cannot fit the one-byte name length: result 3, nothing sent and the text
  // left alone.
  EXPECT_EQ(socks5_connect(proxy.client(), "", "", longText.c_str(), 1, false), 3);
  EXPECT_STREQ(GetProxyInfo(), "earlier");
  // An overlong user or password gives 2 with its own text.
  EXPECT_EQ(socks5_connect(proxy.client(), longText.c_str(), "pw", "h", 1, false), 2);
  EXPECT_STREQ(GetProxyInfo(), "SOCKS5 user name or password is longer than 255 bytes.");
  EXPECT_EQ(socks5_connect(proxy.client(), "u", longText.c_str(), "h", 1, false), 2);
  // None of the three refused calls wrote anything to the proxy.
  EXPECT_TRUE(proxy.Received().empty());
  // 255 characters still fit their one-byte lengths.
  std::string longest(255, 'y');
  proxy.Answer(Concat({{0x05, 0x02}, {0x01, 0x00}, kConnectedIPv4}));
  EXPECT_EQ(
      socks5_connect(proxy.client(), longest.c_str(), longest.c_str(), longest.c_str(), 1, false),
      0);
  // Each 255-character field is written with the length byte 0xFF.
  EXPECT_EQ(proxy.Received(), Concat({{0x05, 0x02, 0x00, 0x02},
                                      {0x01, 0xFF},
                                      Text(longest),
                                      {0xFF},
                                      Text(longest),
                                      {0x05, 0x01, 0x00, 0x03, 0xFF},
                                      Text(longest),
                                      {0x00, 0x01}}));
}

TEST_F(SocksNegotiationTest, LastNegotiationTextIsPerThread) {
  SetProxyInfo("main thread");
  std::string seenThere;
  std::thread other([&] {
    ScriptedProxy own;
    own.Answer({0x05, 0xFF});
    socks5_connect(own.client(), "u", "p", "h", 1, false);
    seenThere = GetProxyInfo();
  });
  // Join before checking so seenThere has been written; the main thread's own text must be
  // unchanged.
  other.join();
  EXPECT_EQ(seenThere, "No authentication method was acceptable.");
  EXPECT_STREQ(GetProxyInfo(), "main thread");
}

TEST(SocksWaitTest, StrlcatTruncatesAndReportsTheWantedLength) {
  char buffer[8] = "abc";
  // "abc" plus "defghij" would need 10 characters; only 7 fit the 8-byte buffer with its
  // terminator, so "abcdefg" is kept and 10 returned.
  EXPECT_EQ(socks_strlcat(buffer, "defghij", sizeof buffer), 10u);
  EXPECT_STREQ(buffer, "abcdefg");
  // A full buffer takes nothing more, and 7 + 1 = 8 is still reported.
  EXPECT_EQ(socks_strlcat(buffer, "z", sizeof buffer), 8u);
  EXPECT_STREQ(buffer, "abcdefg");
}

TEST(SocksWaitTest, SocketReadyReportsWhatIsReady) {
  // With neither descriptor to watch the result is -1.
  EXPECT_EQ(socket_ready(-1, -1, 0), -1);
  ScriptedProxy pair;
  ASSERT_TRUE(pair.ok());
  // The first argument is watched for reading, the second for writing; a fresh connection is
  // writable but has nothing to read, giving 0 and 2.
  EXPECT_EQ(socket_ready(pair.client(), -1, 0), 0);
  EXPECT_EQ(socket_ready(-1, pair.client(), 0), 2);
  pair.Answer({1});
  // After one byte is queued both are ready: 3, reading as 1 plus writing as 2.
  EXPECT_EQ(socket_ready(pair.client(), pair.client(), 100), 3);
  char got[2];
  int received = -1;
  // A read of 2 bytes with only 1 queued fails with -1 within 50 ms and reports 0 received.
  EXPECT_EQ(blockread_all(pair.client(), got, 2, &received, 50), -1);
  EXPECT_EQ(received, 0);
}

TEST(SocksWaitTest, TimeDifferenceIsInMilliseconds) {
  // Arguments are in seconds, newer first: 12 - 10 = 2 s gives 2000 ms.
  EXPECT_EQ(get_tvdiff(12, 10), 2000);
  long now = get_tvnow();
  // Two readings taken back to back differ by at most a second.
  EXPECT_LE(get_tvdiff(get_tvnow(), now), 1000);
}

}  // namespace
