/*
 * Tests the compression layer that sits between the XMP link session and a probe that stands in
 * for the message protocol. The fixture puts raw link frames into a scripted channel, and the
 * session passes their bodies to the compression layer. Each body starts with two bytes: the id of
 * the layer above (1 is the probe) and the compression method (0 is plain, 3 is zero compression).
 * Received packages are recorded by the probe. Packages the probe sends go back down through the
 * same layers, and the channel keeps the bytes written so the tests can compare them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "channelprotocol/ChannelProtocol.h"
#include "compressprotocol/CompressProtocol.h"
#include "linkprotocol/XMPProtocol.h"
#include "linkprotocol/XMPSession.h"
#include "support/ManualClock.h"
#include "support/PackageBytes.h"
#include "support/ScriptedChannel.h"
#include "support/StackRecorders.h"
#include "support/StepReactor.h"

namespace {

std::string Bytes(const char* text, size_t length) { return std::string(text, length); }

// A link-layer data package (type 2) around a body.
std::string LinkFrame(const std::string& body) {
  // The link header is the type byte 2, a zero extension length and the body length in two
  // big-endian bytes; a 7-byte body gives 02 00 00 07.
  return Bytes("\x02\x00", 2) + static_cast<char>(body.size() >> 8) +
         static_cast<char>(body.size() & 0xFF) + body;
}

// Stands for the message protocol: id 1 above the compression layer.
class CMessageProbe : public CProtocol {
 public:
  explicit CMessageProbe(CReactor* reactor) : CProtocol(reactor, 0, nullptr, nullptr) {}
  int HandlePackage(CPackage* package, CProtocol* lower) override {
    return recorder.HandlePackage(package, lower);
  }
  // Leaves GetHeaderReserve() bytes in front of the body for the lower layers' headers, then sends
  // the package down with no particular lower layer named.
  int SendBody(const std::string& body) {
    CPackage package;
    FillPackage(package, body, GetHeaderReserve());
    return Send(&package, nullptr);
  }
  CPackageRecorder recorder;
};

class CompressProtocolTest : public ::testing::Test {
 protected:
  // The compression layer is attached under the session's XMP protocol before the probe is
  // attached under it, so sends from the probe find the whole stack in place.
  CompressProtocolTest() {
    compress.AttachLower(session.GetXMPProtocol(), 2);
    message.AttachLower(&compress, 1);
  }

  // Queues the bytes and runs a single HandleInput, so every frame in them goes through in one
  // read.
  void Receive(const std::string& bytes) {
    channel->AddInput(bytes);
    session.HandleInput();
  }
  // The tests compare this address with the buffers the recorder saw, to tell a package passed up
  // in place from a copy.
  const void* ChannelBuffer() {
    return session.GetChannelProtocol()->GetChannelPackage()->GetPackageBuffer();
  }

  CManualClock clock;
  CStepReactor reactor{&clock};
  CScriptedChannel* channel = new CScriptedChannel;
  CXMPSession session{&reactor, channel};
  CCompressProtocol compress{&reactor};
  CMessageProbe message{&reactor};
};

TEST_F(CompressProtocolTest, MethodZeroPassesThePackageUpWithoutACopy) {
  Receive(
      LinkFrame(Bytes("\x01\x00"
                      "hello",
                      7)));
  ASSERT_EQ(std::vector<std::string>{"hello"}, message.recorder.bodies);
  EXPECT_EQ(std::vector<int>{1}, message.recorder.ids);
  // The same address means the channel package itself reached the probe.
  EXPECT_EQ(ChannelBuffer(), message.recorder.buffers[0]);
}

TEST_F(CompressProtocolTest, ZeroCompressedPackagesGoUpExpanded) {
  // 41 00 00 00 E5 42 compressed by hand.
  Receive(
      LinkFrame(Bytes("\x01\x03"
                      "\x41\xE3\xE0\xE5\x42",
                      7)));
  ASSERT_EQ(std::vector<std::string>{Bytes("\x41\x00\x00\x00\xE5\x42", 6)},
            message.recorder.bodies);
  EXPECT_EQ(std::vector<int>{1}, message.recorder.ids);
  // The expanded bytes reach the probe from a buffer other than the channel's.
  EXPECT_NE(ChannelBuffer(), message.recorder.buffers[0]);
}

// Five frames arrive in one read, and only three of them reach the probe; the dropped ones must
// not stop the frames behind them.
TEST_F(CompressProtocolTest, HandlesShortAndUnknownBodies) {
  Receive(LinkFrame(Bytes("\x01", 1)) +      // too short: dropped
          LinkFrame(Bytes("\x01\x00", 2)) +  // header only: an empty package
          LinkFrame(Bytes("\x01\x05"
                          "\xE3",
                          3)) +  // unknown method: as it came
          LinkFrame(Bytes("\x07\x00"
                          "x",
                          3)) +  // no layer with id 7: dropped
          LinkFrame(Bytes("\x01\x00"
                          "end",
                          5)));
  EXPECT_EQ((std::vector<std::string>{"", "\xE3", "end"}), message.recorder.bodies);
  // No part of any frame is left in the channel package afterwards.
  EXPECT_EQ(0, session.GetChannelProtocol()->GetChannelPackage()->Length());
}

// 546 runs of 15 give 8190 zeros; a 547th would bring the total to 8205.
TEST_F(CompressProtocolTest, DecompressionStopsAtTheWorkPackageSize) {
  // 4094 run bytes stand for 61410 zeros; the 547th run does not fit.
  Receive(LinkFrame(Bytes("\x01\x03", 2) + std::string(4094, '\xEF')));
  ASSERT_EQ(1u, message.recorder.bodies.size());
  EXPECT_EQ(std::string(8190, '\0'), message.recorder.bodies[0]);
}

TEST_F(CompressProtocolTest, ARefusalAboveKeepsTheCompressedBytes) {
  // The probe refuses its first package. That read returns -1, and the next read delivers the same
  // expansion again, so the compressed bytes were kept, not the expanded ones.
  message.recorder.results = {-1};
  channel->AddInput(
      LinkFrame(Bytes("\x01\x03"
                      "\xE2\x41",
                      4)));
  EXPECT_EQ(-1, session.HandleInput());
  EXPECT_EQ(0, session.HandleInput());
  EXPECT_EQ((std::vector<std::string>{Bytes("\x00\x00\x41", 3), Bytes("\x00\x00\x41", 3)}),
            message.recorder.bodies);
}

TEST_F(CompressProtocolTest, SendsWithMethodZeroWhenNoMethodIsRegistered) {
  // The probe must leave 135 bytes in front of its body for the headers below it.
  EXPECT_EQ(135, message.GetHeaderReserve());
  ASSERT_EQ(0, message.SendBody(std::string(20, '\0')));
  // With no method registered for id 1, the body goes out as method 0 in a single link frame.
  EXPECT_EQ(LinkFrame(Bytes("\x01\x00", 2) + std::string(20, '\0')), channel->Written());
}

TEST_F(CompressProtocolTest, CompressesOnlyWhenThatIsShorter) {
  // SetCompressMethod takes an upper-layer id and a method; the second call for id 1 does not
  // replace the first.
  compress.SetCompressMethod(1, 3);
  compress.SetCompressMethod(1, 0);  // the first entry for an id counts
  EXPECT_EQ(3, compress.GetCompressMethod(1));
  EXPECT_EQ(0, compress.GetCompressMethod(2));

  ASSERT_EQ(0, message.SendBody(std::string(100, '\0')));
  // The 100 zeros pack into six 0xEF bytes for 90 and one 0xEA for the last 10, so 7 bytes go out
  // instead of 100.
  EXPECT_EQ(LinkFrame(Bytes("\x01\x03", 2) + std::string(6, '\xEF') + "\xEA"), channel->Written());

  channel->ClearWritten();
  // The letter 'p' is neither a zero nor a code byte, so packing leaves the length at 100, which
  // is not shorter, and method 0 is used.
  const std::string plain(100, 'p');
  ASSERT_EQ(0, message.SendBody(plain));
  EXPECT_EQ(LinkFrame(Bytes("\x01\x00", 2) + plain), channel->Written());
}

TEST_F(CompressProtocolTest, NeverCompressesBeyondTheWorkPackage) {
  // 4200 code bytes would need 8400 bytes compressed; the package goes on
  // uncompressed (and is then too long for one link-layer package).
  compress.SetCompressMethod(1, 3);
  // The send fails and nothing reaches the channel.
  EXPECT_EQ(-1, message.SendBody(std::string(4200, '\xE1')));
  EXPECT_EQ("", channel->Written());
}

}  // namespace
