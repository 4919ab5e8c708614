// However the byte stream is cut into reads, the link and compression layers
// deliver the same packages.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "compressprotocol/CompressProtocol.h"
#include "compressprotocol/CompressUtil.h"
#include "linkprotocol/XMPProtocol.h"
#include "linkprotocol/XMPSession.h"
#include "support/ManualClock.h"
#include "support/ScriptedChannel.h"
#include "support/StackRecorders.h"
#include "support/StepReactor.h"

namespace {

// The whole wire stream, and the bodies that must come out of the top in order; bodyless frames
// add nothing to packages.
struct Stream {
  std::string bytes;
  std::vector<std::string> packages;  // what must come out of the top
};

// The header is the type byte, the extension length and the body length in two big-endian bytes,
// followed by the extension. Bodies here never pass 4096 bytes, so the length always fits.
std::string Header(unsigned char type, const std::string& extension, size_t bodyLength) {
  std::string header(1, static_cast<char>(type));
  header += static_cast<char>(extension.size());
  header += static_cast<char>(bodyLength >> 8);
  header += static_cast<char>(bodyLength & 0xFF);
  return header + extension;
}

// Each byte has a one-in-three chance of being a zero, a code byte from 0xE0 to 0xEF, or any byte
// at all.
std::string RandomPayload(std::mt19937& random, size_t size) {
  std::string payload(size, '\0');
  for (char& byte : payload) {
    switch (random() % 3) {
      case 0:
        break;  // zeros make runs
      case 1:
        byte = static_cast<char>(0xE0 + random() % 16);  // codes need escapes
        break;
      default:
        byte = static_cast<char>(random());
    }
  }
  return payload;
}

// Plain and compressed data packages, with and without extensions, and
// heartbeats and write time-outs between them.
Stream MakeStream(std::mt19937& random, int frames) {
  Stream stream;
  for (int i = 0; i < frames; ++i) {
    // One frame in five is up to 4094 bytes long, so large packages come up too; the others stay
    // under 300.
    const size_t size = random() % 5 == 0 ? random() % 4095 : random() % 300;
    const std::string payload = RandomPayload(random, size);
    // Cases 0 and 1 are type-0 frames with an extension and no body, so they add nothing to
    // packages. Cases 4 and 5 go to the plain data frame after the switch.
    switch (random() % 6) {
      case 0:
        stream.bytes += Header(0, std::string("\x05\x00", 2), 0);
        continue;
      case 1:
        stream.bytes += Header(0, std::string("\x07\x04\x00\x00\x00\x64", 6), 0);
        continue;
      case 2: {
        // Twice the payload size holds the worst case, where every byte is escaped.
        std::string packed(payload.size() * 2, '\0');
        unsigned long length = packed.size();
        CompressUtil::Zerocompress(reinterpret_cast<const unsigned char*>(payload.data()),
                                   payload.size(), reinterpret_cast<unsigned char*>(&packed[0]),
                                   length);
        packed.resize(length);
        // A packed body over 4094 bytes would pass 4096 with its two-byte header; the break sends
        // the payload plain instead.
        if (packed.size() > 4094) {
          packed.clear();
          break;
        }
        const std::string body = std::string("\x01\x03", 2) + packed;
        stream.bytes += Header(2, "", body.size()) + body;
        stream.packages.push_back(payload);
        continue;
      }
      case 3: {
        // A random extension: a first byte from 1 to 200, one random byte and up to 125 filler
        // bytes, ahead of a plain body.
        const std::string extension = std::string(1, static_cast<char>(1 + random() % 200)) +
                                      std::string(1, static_cast<char>(random())) +
                                      std::string(random() % 126, 'x');
        const std::string body = std::string("\x01\x00", 2) + payload.substr(0, 4094);
        stream.bytes += Header(2, extension, body.size()) + body;
        stream.packages.push_back(payload.substr(0, 4094));
        continue;
      }
      default:
        break;
    }
    // Cutting the payload to 4094 bytes keeps the body within 4096 bytes.
    const std::string body = std::string("\x01\x00", 2) + payload.substr(0, 4094);
    stream.bytes += Header(2, "", body.size()) + body;
    stream.packages.push_back(payload.substr(0, 4094));
  }
  return stream;
}

// Feeds the stream to a trading stack in reads of the given sizes and
// returns what reaches the top.
std::vector<std::string> Deliver(const std::string& bytes, const std::vector<size_t>& cuts) {
  CManualClock clock;
  CStepReactor reactor(&clock);
  CScriptedChannel* channel = new CScriptedChannel;
  CXMPSession session(&reactor, channel);
  CCompressProtocol compress(&reactor);
  // The recorder is the compression layer's handler directly, so the bodies arrive with no layer
  // above them.
  compress.AttachLower(session.GetXMPProtocol(), 2);
  CPackageRecorder top;
  compress.SetPackageHandler(&top);

  size_t at = 0;
  // Cuts that run past the end of the stream are ignored, and whatever they leave is queued as one
  // final read. With no cuts at all, the whole stream is one read.
  for (size_t cut : cuts) {
    if (at >= bytes.size()) {
      break;
    }
    channel->AddInput(bytes.substr(at, cut));
    at += cut;
  }
  if (at < bytes.size()) {
    channel->AddInput(bytes.substr(at));
  }
  // Reads go on until no input is left or the session has disconnected. The extra HandleInput
  // afterwards runs one more pass after the last read, and the session must still be connected at
  // the end.
  while (channel->InputLeft() && !session.IsDisconnected()) {
    session.HandleInput();
  }
  session.HandleInput();
  EXPECT_FALSE(session.IsDisconnected());
  return top.bodies;
}

TEST(StackSplit, EveryCutDeliversTheSamePackages) {
  std::mt19937 random(7211);
  const Stream stream = MakeStream(random, 60);
  ASSERT_GT(stream.packages.size(), 20u);

  EXPECT_EQ(stream.packages, Deliver(stream.bytes, {}));
  // One read per byte, so every header and body is split as finely as it can be.
  EXPECT_EQ(stream.packages, Deliver(stream.bytes, std::vector<size_t>(stream.bytes.size(), 1)));
  for (int round = 0; round < 150; ++round) {
    std::vector<size_t> cuts;
    // The longest cut varies from 1 to 5000 bytes per round, so some rounds cut inside headers and
    // others take several frames at once.
    const size_t longest = 1 + random() % 5000;
    for (size_t at = 0; at < stream.bytes.size();) {
      const size_t cut = 1 + random() % longest;
      cuts.push_back(cut);
      at += cut;
    }
    ASSERT_EQ(stream.packages, Deliver(stream.bytes, cuts)) << "round " << round;
  }
}

}  // namespace
