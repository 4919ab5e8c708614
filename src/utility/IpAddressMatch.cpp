/*
 * Tests whether two IPv4 addresses lie in the same network under a mask. The text form converts
 * each dotted text with inet_addr and hands the numbers to the numeric form.
 */
#include "utility/IpAddressMatch.h"

#include <arpa/inet.h>

#include <cstring>

bool CheckIpAddressMatch(unsigned long address, unsigned long other, unsigned long mask) {
  return (address & mask) == (other & mask);
}

bool CheckIpAddressMatch(const char* address, const char* other, const char* mask) {
  if (address == nullptr || other == nullptr || mask == nullptr) {
    return false;
  }
  const size_t kWholeTextLength = 32;
  // A text of exactly 32 characters on either side bypasses inet_addr and the mask, so the two
  // texts must match character for character.
  if (strlen(address) == kWholeTextLength || strlen(other) == kWholeTextLength) {
    return strcmp(address, other) == 0;
  }
  return CheckIpAddressMatch(inet_addr(address), inet_addr(other), inet_addr(mask));
}
