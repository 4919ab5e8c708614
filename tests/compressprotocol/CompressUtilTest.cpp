/*
 * Tests the zero-compression codec in CompressUtil. Both Zerocompress and Zerodecompress take the
 * output capacity in their length argument and return the number of bytes written through it.
 * Hand-written table cases are checked in both directions, then edge inputs are decompressed under
 * small capacities. The tests also check the 8192-byte cap, random round trips, and whether each
 * function aborts with a named assertion on a null or too-small output. Abort cases run in a child
 * process so the test run goes on.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <string>
#include <vector>

#include "compressprotocol/CompressUtil.h"
#include "support/ChildProcess.h"

namespace {

using Bytes = std::vector<unsigned char>;

// 2n+1 bytes is room for the worst case, where each input byte is a code byte that needs an escape
// byte in front of it.
Bytes Compress(const Bytes& input) {
  Bytes output(input.size() * 2 + 1);
  unsigned long length = output.size();
  EXPECT_EQ(0, CompressUtil::Zerocompress(input.data(), input.size(), output.data(), length));
  output.resize(length);
  return output;
}

Bytes Decompress(const Bytes& input, unsigned long capacity) {
  // The byte at index capacity must still be 0xAA afterwards; any other value means the decoder
  // wrote beyond the length it was given.
  Bytes output(capacity + 1, 0xAA);  // one guard byte behind the capacity
  unsigned long length = capacity;
  EXPECT_EQ(0, CompressUtil::Zerodecompress(input.data(), input.size(), output.data(), length));
  EXPECT_EQ(0xAA, output[capacity]) << "wrote past the capacity";
  output.resize(length);
  return output;
}

// One case of the codec: its name for failure messages, the plain bytes and their packed form.
struct CodecCase {
  const char* name;
  Bytes plain;
  Bytes packed;
};

// Written by hand from the zero-compression table.
const CodecCase kCases[] = {
    {"empty", {}, {}},
    {"example", {0x41, 0x00, 0x00, 0x00, 0xE5, 0x42}, {0x41, 0xE3, 0xE0, 0xE5, 0x42}},
    {"one zero", {0x00}, {0xE1}},
    {"fifteen zeros", Bytes(15, 0x00), {0xEF}},
    {"sixteen zeros", Bytes(16, 0x00), {0xEF, 0xE1}},
    {"eighteen zeros", Bytes(18, 0x00), {0xEF, 0xE3}},
    {"thirty zeros", Bytes(30, 0x00), {0xEF, 0xEF}},
    {"escape E0", {0xE0}, {0xE0, 0xE0}},
    {"escape EF", {0xEF}, {0xE0, 0xEF}},
    {"F0 and DF stay", {0xF0, 0xDF, 0xFF}, {0xF0, 0xDF, 0xFF}},
    {"zeros around a code", {0x00, 0xE1, 0x00, 0x00}, {0xE1, 0xE0, 0xE1, 0xE2}},
};

TEST(CompressUtil, CompressesTheTableCases) {
  for (const CodecCase& c : kCases) {
    EXPECT_EQ(c.packed, Compress(c.plain)) << c.name;
  }
}

TEST(CompressUtil, DecompressesTheTableCases) {
  for (const CodecCase& c : kCases) {
    EXPECT_EQ(c.plain, Decompress(c.packed, 8192)) << c.name;
  }
}

// Each case gives packed input, a capacity and the expected output. A run or an escape pair that
// does not fit in the capacity is dropped as a whole and ends the output.
TEST(CompressUtil, DecompressesEdgeInputs) {
  struct {
    const char* name;
    Bytes packed;
    unsigned long capacity;
    Bytes plain;
  } cases[] = {
      {"lone escape gives nothing", {0xE0}, 10, {}},
      {"escape pair", {0xE0, 0x41}, 10, {0x41}},
      {"trailing escape ends", {0x41, 0xE0}, 10, {0x41}},
      {"run that does not fit writes nothing", {0xE5}, 3, {}},
      {"run stops before the rest", {0x41, 0xE5, 0x42}, 4, {0x41}},
      {"run that fits exactly", {0xE3}, 3, {0x00, 0x00, 0x00}},
      {"literal bytes stop at the capacity", {0x41, 0x42, 0x43}, 2, {0x41, 0x42}},
      {"escape pair stops at the capacity", {0x41, 0xE0, 0xE0}, 1, {0x41}},
      {"zero capacity", {0x41}, 0, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.plain, Decompress(c.packed, c.capacity)) << c.name;
  }
}

TEST(CompressUtil, DecompressionNeverPassesTheCap) {
  // 4096 run bytes would give 61440 zeros; only the first 8192 are written.
  const Bytes packed(4096, 0xEF);
  const Bytes plain = Decompress(packed, 8192);
  EXPECT_EQ(Bytes(8190, 0x00), plain);  // 546 runs of 15; the 547th does not fit
}

TEST(CompressUtil, RoundTripsRandomBytes) {
  // A fixed seed makes each round the same on every run, so a round number in a failure can be
  // reproduced.
  std::mt19937 random(20240611);
  for (int round = 0; round < 2000; ++round) {
    // Bias towards zeros and code bytes so runs and escapes are common.
    const unsigned long size = random() % 600;
    Bytes plain(size);
    for (unsigned char& byte : plain) {
      switch (random() % 4) {
        case 0:
          byte = 0x00;
          break;
        case 1:
          byte = static_cast<unsigned char>(0xE0 + random() % 16);
          break;
        default:
          byte = static_cast<unsigned char>(random());
      }
    }
    const Bytes packed = Compress(plain);
    ASSERT_LE(packed.size(), plain.size() * 2);
    // The capacity is exactly the plain size, so a correct decoder fills the buffer up to the
    // guard byte without touching it.
    ASSERT_EQ(plain, Decompress(packed, plain.size())) << "round " << round;
  }
}

TEST(CompressUtil, StopsOnANullOutput) {
  const unsigned char input[1] = {0x41};
  for (bool compress : {true, false}) {
    // The assertion aborts the child with SIGABRT, and its message is read from the child's error
    // output.
    ChildResult child = RunInChild([&] {
      unsigned long length = 10;
      if (compress) {
        CompressUtil::Zerocompress(input, 1, nullptr, length);
      } else {
        CompressUtil::Zerodecompress(input, 1, nullptr, length);
      }
    });
    EXPECT_TRUE(child.signaled);
    EXPECT_EQ(SIGABRT, child.signal);
    EXPECT_NE(std::string::npos, child.err.find("Assertion `__null != outputBuffer' failed."))
        << child.err;
  }
}

TEST(CompressUtil, StopsWhenTheCompressOutputIsTooSmall) {
  struct {
    Bytes input;
    unsigned long capacity;
  } cases[] = {{{0x41, 0x42}, 1}, {{0x41, 0xE0}, 2}, {{0x00}, 0}};
  for (const auto& c : cases) {
    ChildResult child = RunInChild([&] {
      Bytes output(4);
      unsigned long length = c.capacity;
      CompressUtil::Zerocompress(c.input.data(), c.input.size(), output.data(), length);
    });
    EXPECT_TRUE(child.signaled);
    EXPECT_NE(std::string::npos, child.err.find("Assertion `iteratorOut < outputNumBytes' failed."))
        << child.err;
  }
}

}  // namespace
