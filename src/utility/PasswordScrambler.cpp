/*
 * Turns each byte of a text, mixed with its 1-based position, into a two-digit base-62 number
 * written in a fixed alphabet, and reverses the process. The single-character functions convert
 * between digit values and alphabet characters.
 */
#include "utility/PasswordScrambler.h"

#include <cstring>

namespace {

const char kAlphabet[] = "CkAvprUG0JOB8TzsLeMmIVShlxgcH1dXwoE7aniZjFtQR52DWubN6Yq43fP9yK";
const int kBase = 62;
static_assert(sizeof kAlphabet == kBase + 1, "62 characters");

// The low eight bits of x with their two halves exchanged.
int Swap(int x) {
  // For example, 0x41 becomes 0x14.
  unsigned int b = static_cast<unsigned int>(x) & 0xFFu;
  return static_cast<int>(((b << 4) | (b >> 4)) & 0xFFu);
}

bool IsPrintable(unsigned char b) { return b >= 0x20 && b <= 0x7E; }

}  // namespace

bool PWDEncode(char value, char* out) {
  // Only digit values 0..61 have a character.
  if (value < 0 || value >= kBase) {
    return false;
  }
  *out = kAlphabet[static_cast<int>(value)];
  return true;
}

bool PWDDecode(char c, unsigned char* value) {
  // The terminator is rejected first, because strchr would otherwise find the alphabet's own
  // terminator and return 62.
  if (c == '\0') {
    return false;
  }
  const char* at = strchr(kAlphabet, c);
  if (at == nullptr) {
    return false;
  }
  *value = static_cast<unsigned char>(at - kAlphabet);
  return true;
}

bool PWDEncode(const char* text, char* out) {
  size_t length = strlen(text);
  for (size_t k = 0; k < length; ++k) {
    int position = static_cast<int>(k + 1);
    // The largest value, 7 * 255 + 3 * 255 = 2550, stays below 62 * 62 = 3844, so two digits
    // always suffice. Positions pass through Swap's low eight bits, so 256 acts like 0.
    int c = 7 * Swap(static_cast<unsigned char>(text[k])) + 3 * Swap(position);
    PWDEncode(static_cast<char>(c / kBase), &out[2 * k]);
    PWDEncode(static_cast<char>(c % kBase), &out[2 * k + 1]);
  }
  out[2 * length] = '\0';
  return true;
}

bool PWDDecode(const char* text, char* out) {
  size_t length = strlen(text);
  if (length % 2 != 0) {
    return false;
  }
  for (size_t k = 0; k < length / 2; ++k) {
    unsigned char high = 0;
    unsigned char low = 0;
    if (!PWDDecode(text[2 * k], &high) || !PWDDecode(text[2 * k + 1], &low)) {
      return false;
    }
    int c = kBase * high + low;
    int v = (c - 3 * Swap(static_cast<int>(k + 1))) / 7;
    // Swap is its own inverse on eight bits, so swapping again restores the byte.
    unsigned char byte = static_cast<unsigned char>(Swap(v));
    out[k] = static_cast<char>(byte);
    // The byte is written before the check, which is why a failing call leaves the bytes decoded
    // so far in out.
    if (!IsPrintable(byte)) {
      return false;
    }
  }
  out[length / 2] = '\0';
  return true;
}
