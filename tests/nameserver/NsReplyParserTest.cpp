/*
 * CNsReplyParser reads a name server reply that arrives in pieces of any size and reports to a
 * CNsReplySink: OnReplyStarted once the reply begins, then OnReplyEntry for each entry. A reply,
 * as these tests build it, is a run of groups, each a type byte and a count byte followed by that
 * many entries of 6 bytes for IPv4 or 18 for IPv6, every entry ending in a little-endian port.
 * Bytes of an entry cut by a piece boundary are carried into the next Feed, and Feed returns true
 * once the reply is complete. HasStarted and GetCarried expose that state, and Reset clears it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nameserver/NsFrontLocation.h"
#include "nameserver/NsReplyParser.h"
#include "network/ServiceName.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Records what the parser reports, each entry as its direct location text
// (or "-" when it has none).
class CRecordingSink : public CNsReplySink {
 public:
  void OnReplyStarted() override { ++m_starts; }
  void OnReplyEntry(const TNsReplyEntry& entry) override {
    char text[kNsLocationSize];
    // Formats with no name server, so each entry shows its direct location.
    m_fronts.push_back(FormatNsFrontLocation(entry, nullptr, text) ? text : "-");
  }

  int m_starts = 0;
  std::vector<std::string> m_fronts;
};

// The reply of two fronts 10.0.0.1 port 80 and 10.0.0.2 port 81, ports
// little-endian.
const Bytes kTwoFronts = {0x01, 0x02, 0x0A, 0x00, 0x00, 0x01, 0x50,
                          0x00, 0x0A, 0x00, 0x00, 0x02, 0x51, 0x00};
const std::vector<std::string> kTwoFrontLocations = {"tcp://10.0.0.1:80", "tcp://10.0.0.2:81"};

bool Feed(CNsReplyParser& parser, const Bytes& bytes, size_t from, size_t to,
          CRecordingSink& sink) {
  // Feeds bytes [from, to) of the reply as one piece; from == to feeds an empty piece.
  return parser.Feed(bytes.data() + from, static_cast<int>(to - from), &sink);
}

TEST(NsReplyParserTest, OneReadGivesBothFrontsAndCompletes) {
  CNsReplyParser parser;
  CRecordingSink sink;
  // The whole reply in one piece starts it once, gives both fronts and completes.
  EXPECT_TRUE(Feed(parser, kTwoFronts, 0, kTwoFronts.size(), sink));
  EXPECT_EQ(sink.m_starts, 1);
  EXPECT_EQ(sink.m_fronts, kTwoFrontLocations);
}

TEST(NsReplyParserTest, SplitAfterNineBytesCarriesTheRestOfTheSecondEntry) {
  CNsReplyParser parser;
  CRecordingSink sink;
  // Nine bytes are the 2-byte header, the first 6-byte entry and one byte of the second entry;
  // that byte is carried.
  EXPECT_FALSE(Feed(parser, kTwoFronts, 0, 9, sink));
  EXPECT_EQ(sink.m_fronts, std::vector<std::string>{"tcp://10.0.0.1:80"});
  EXPECT_EQ(parser.GetCarried(), 1);
  EXPECT_TRUE(Feed(parser, kTwoFronts, 9, kTwoFronts.size(), sink));
  EXPECT_EQ(sink.m_fronts, kTwoFrontLocations);
}

TEST(NsReplyParserTest, OneByteIsKeptWithoutStartingTheReply) {
  CNsReplyParser parser;
  CRecordingSink sink;
  // One byte is not a whole group header, so the reply has not started yet.
  EXPECT_FALSE(Feed(parser, kTwoFronts, 0, 1, sink));
  EXPECT_EQ(sink.m_starts, 0);
  EXPECT_FALSE(parser.HasStarted());
  // The second byte completes the header, and only then is the start reported.
  EXPECT_FALSE(Feed(parser, kTwoFronts, 1, 2, sink));
  EXPECT_EQ(sink.m_starts, 1);
  EXPECT_TRUE(Feed(parser, kTwoFronts, 2, kTwoFronts.size(), sink));
  EXPECT_EQ(sink.m_fronts, kTwoFrontLocations);
}

TEST(NsReplyParserTest, EverySplitIntoThreePiecesGivesTheSameFronts) {
  const size_t n = kTwoFronts.size();
  // Tries every pair of cut points, empty pieces included.
  for (size_t a = 0; a <= n; ++a) {
    for (size_t b = a; b <= n; ++b) {
      CNsReplyParser parser;
      CRecordingSink sink;
      bool complete = Feed(parser, kTwoFronts, 0, a, sink);
      // || stops feeding once a piece completes the reply, so later pieces are not fed after
      // completion.
      complete = complete || Feed(parser, kTwoFronts, a, b, sink);
      complete = complete || Feed(parser, kTwoFronts, b, n, sink);
      EXPECT_TRUE(complete) << a << "," << b;
      EXPECT_EQ(sink.m_starts, 1) << a << "," << b;
      EXPECT_EQ(sink.m_fronts, kTwoFrontLocations) << a << "," << b;
    }
  }
}

TEST(NsReplyParserTest, EveryTypeGetsItsSchemeAndEntrySize) {
  struct Case {
    signed char type;
    const char* location;  // "-": the entry gives no front
  };
  // Negative types and 1 give tcp, 0 gives no front, 2 gives ssl, 4 gives ssl6, and 3, 5 and 127
  // give tcp6.
  const Case cases[] = {
      {-128, "tcp://1.2.3.4:258"},   {-1, "tcp://1.2.3.4:258"},     {0, "-"},
      {1, "tcp://1.2.3.4:258"},      {2, "ssl://1.2.3.4:258"},      {3, "tcp6://2001:db8::1:258"},
      {4, "ssl6://2001:db8::1:258"}, {5, "tcp6://2001:db8::1:258"}, {127, "tcp6://2001:db8::1:258"},
  };
  // Port bytes 0x02, 0x01 read little-endian are 0x0102, which is the 258 in every location.
  const Bytes ipv4 = {1, 2, 3, 4, 0x02, 0x01};
  const Bytes ipv6 = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x02, 0x01};
  for (const Case& c : cases) {
    Bytes reply = {static_cast<unsigned char>(c.type), 1};
    // Types above 2 take the 18-byte IPv6 entry, the rest the 6-byte IPv4 one.
    const Bytes& entry = c.type > 2 ? ipv6 : ipv4;
    reply.insert(reply.end(), entry.begin(), entry.end());
    CNsReplyParser parser;
    CRecordingSink sink;
    EXPECT_TRUE(Feed(parser, reply, 0, reply.size(), sink)) << int(c.type);
    EXPECT_EQ(sink.m_fronts, std::vector<std::string>{c.location}) << int(c.type);
  }
}

TEST(NsReplyParserTest, CountsOf0x80AndAboveAreEmptyGroups) {
  // An empty group, then a group of one IPv4 entry.
  const Bytes reply = {0x01, 0x80, 0x02, 0x01, 10, 0, 0, 9, 0x10, 0x27};
  CNsReplyParser parser;
  CRecordingSink sink;
  // A count of 0x80 gives an empty group and the reply goes on to the next group, whose one entry
  // has port 0x2710, 10000.
  EXPECT_TRUE(Feed(parser, reply, 0, reply.size(), sink));
  EXPECT_EQ(sink.m_fronts, std::vector<std::string>{"ssl://10.0.0.9:10000"});
}

TEST(NsReplyParserTest, PieceEndingWithinTwoBytesAfterAGroupEndsTheReply) {
  // Group one ends after 8 bytes; the piece holds 2 more, a whole header.
  const Bytes reply = {0x01, 0x01, 10, 0, 0, 1, 80, 0, 0x01, 0x01, 10, 0, 0, 2, 81, 0};
  CNsReplyParser parser;
  CRecordingSink sink;
  // After the first 8-byte group the piece holds exactly the next 2-byte header, yet Feed returns
  // true with nothing carried: the reply ends there.
  EXPECT_TRUE(Feed(parser, reply, 0, 10, sink));
  EXPECT_EQ(sink.m_fronts, std::vector<std::string>{"tcp://10.0.0.1:80"});
  EXPECT_EQ(parser.GetCarried(), 0);
  // With 3 bytes the next header is read and the reply goes on.
  CNsReplyParser longer;
  CRecordingSink all;
  // With one byte of the next entry beyond that header the reply goes on, and the rest of the
  // bytes give the second front.
  EXPECT_FALSE(Feed(longer, reply, 0, 11, all));
  EXPECT_TRUE(Feed(longer, reply, 11, reply.size(), all));
  EXPECT_EQ(all.m_fronts, (std::vector<std::string>{"tcp://10.0.0.1:80", "tcp://10.0.0.2:81"}));
}

// Three full groups of 127 IPv6 entries: 6864 bytes, longer than a channel
// read.
Bytes LongReply() {
  // Each group is 2 + 127 × 18 = 2288 bytes, and three make 6864.
  Bytes reply;
  for (int group = 0; group < 3; ++group) {
    reply.push_back(3);
    reply.push_back(127);
    for (int i = 0; i < 127; ++i) {
      Bytes entry(18, 0);
      entry[0] = 0xfd;
      // Entry address fd00::g:i with g the group and i the entry, both from 1, and port bytes i,
      // 1, that is 256 + i.
      entry[13] = static_cast<unsigned char>(group + 1);
      entry[15] = static_cast<unsigned char>(i + 1);
      entry[16] = static_cast<unsigned char>(i);  // port 256 + i
      entry[17] = 1;
      reply.insert(reply.end(), entry.begin(), entry.end());
    }
  }
  return reply;
}

TEST(NsReplyParserTest, ReplyLongerThan4096BytesInOneOrManyPieces) {
  const Bytes reply = LongReply();
  ASSERT_GT(reply.size(), 4096u);
  // One piece; then a 1-byte piece followed by pieces of 4096 bytes, so that
  // carried bytes and a full read meet.
  std::vector<std::vector<size_t>> cuts = {{0, reply.size()}, {0, 1, 4097, reply.size()}};
  for (const auto& cut : cuts) {
    CNsReplyParser parser;
    CRecordingSink sink;
    bool complete = false;
    for (size_t i = 0; i + 1 < cut.size(); ++i) {
      complete = Feed(parser, reply, cut[i], cut[i + 1], sink);
    }
    EXPECT_TRUE(complete);
    // 3 groups of 127 give 381 entries; the last is group 3, entry 127 (0x7f), port 256 + 126 =
    // 382.
    ASSERT_EQ(sink.m_fronts.size(), 381u);
    EXPECT_EQ(sink.m_fronts[0], "tcp6://fd00::1:1:256");
    EXPECT_EQ(sink.m_fronts[380], "tcp6://fd00::3:7f:382");
  }
}

TEST(NsReplyParserTest, ResetForgetsCarriedBytesAndTheStart) {
  CNsReplyParser parser;
  CRecordingSink sink;
  // Five bytes start the reply but hold no whole entry, so three bytes are carried.
  EXPECT_FALSE(Feed(parser, kTwoFronts, 0, 5, sink));
  parser.Reset();
  EXPECT_FALSE(parser.HasStarted());
  EXPECT_EQ(parser.GetCarried(), 0);
  // After Reset the full reply starts again, giving a second start but only the two entries of
  // this feed.
  EXPECT_TRUE(Feed(parser, kTwoFronts, 0, kTwoFronts.size(), sink));
  EXPECT_EQ(sink.m_starts, 2);
  EXPECT_EQ(sink.m_fronts.size(), 2u);
}

}  // namespace
