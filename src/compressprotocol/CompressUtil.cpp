/*
 * Implements the zero-run codec. Zerocompress maps input to codes and stops the process if output
 * room runs out; Zerodecompress expands codes and stops early rather than overflow. For example,
 * 00 00 00 41 E5 compresses to E3 41 E0 E5, and twenty zeros compress to EF E5.
 */
#include "compressprotocol/CompressUtil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const unsigned char kEscape = 0xE0;
const unsigned char kLastCode = 0xEF;
const unsigned long kLongestRun = 15;

// Prints the standard assertion line and aborts.
[[noreturn]] void AssertionFailed(const char* text, const char* file, int line,
                                  const char* function) {
  fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, function, text);
  fflush(stderr);
  abort();
}

// An assertion that stays in release builds: the codec must never write
// outside its output.
#define QDXC_CODEC_ASSERT(condition, text) \
  ((condition) ? static_cast<void>(0) : AssertionFailed(text, __FILE__, __LINE__, __func__))

bool IsCode(unsigned char byte) { return byte >= kEscape && byte <= kLastCode; }

unsigned long ZeroRunLength(const unsigned char* input, unsigned long from, unsigned long length) {
  unsigned long run = 0;
  // Capped at 15 so the count fits one code byte; callers start on a zero, so the result is at
  // least 1 and 0xE0 never encodes a run.
  while (from + run < length && input[from + run] == 0 && run < kLongestRun) {
    ++run;
  }
  return run;
}

}  // namespace

int CompressUtil::Zerocompress(const unsigned char* input, unsigned long inputLength,
                               unsigned char* output, unsigned long& outputLength) {
  QDXC_CODEC_ASSERT(output != nullptr, "__null != outputBuffer");
  const unsigned long capacity = outputLength;
  unsigned long in = 0;
  unsigned long out = 0;
  while (in < inputLength) {
    const unsigned char byte = input[in];
    if (IsCode(byte)) {
      // An escape needs two bytes, hence out + 1; input made entirely of 0xE0..0xEF doubles in
      // size.
      QDXC_CODEC_ASSERT(out + 1 < capacity, "iteratorOut < outputNumBytes");
      output[out++] = kEscape;
      output[out++] = byte;
      ++in;
    } else if (byte != 0) {
      QDXC_CODEC_ASSERT(out < capacity, "iteratorOut < outputNumBytes");
      output[out++] = byte;
      ++in;
    } else {
      QDXC_CODEC_ASSERT(out < capacity, "iteratorOut < outputNumBytes");
      const unsigned long run = ZeroRunLength(input, in, inputLength);
      output[out++] = static_cast<unsigned char>(kEscape + run);
      in += run;
    }
  }
  outputLength = out;
  return 0;
}

int CompressUtil::Zerodecompress(const unsigned char* input, unsigned long inputLength,
                                 unsigned char* output, unsigned long& outputLength) {
  QDXC_CODEC_ASSERT(output != nullptr, "__null != outputBuffer");
  const unsigned long capacity = outputLength;
  unsigned long in = 0;
  unsigned long out = 0;
  // The out < capacity test is what guards the single-byte writes in the escape and literal
  // branches.
  while (in < inputLength && out < capacity) {
    const unsigned char byte = input[in];
    if (byte == kEscape) {
      // A lone escape as the last input byte ends decoding without writing anything.
      if (in + 1 >= inputLength) {
        break;
      }
      output[out++] = input[in + 1];
      in += 2;
    } else if (IsCode(byte)) {
      const unsigned long run = byte - kEscape;
      // A run is written whole or not at all: with 3 bytes free, code 0xE5 stops decoding.
      if (run > capacity - out) {
        break;
      }
      memset(output + out, 0, run);
      out += run;
      ++in;
    } else {
      output[out++] = byte;
      ++in;
    }
  }
  outputLength = out;
  return 0;
}
