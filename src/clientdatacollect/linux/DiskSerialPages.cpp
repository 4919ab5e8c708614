/*
 * Copies serial-number bytes out of raw disk answers into terminated text, never reading past the
 * received bytes or writing past the destination.
 */
#include "clientdatacollect/linux/DiskSerialPages.h"

#include <cstring>

namespace {

constexpr size_t kVpdLengthByte = 3;
constexpr size_t kVpdHeaderSize = 4;

}  // namespace

size_t ReadVpdUnitSerial(const unsigned char* page, size_t received, char* serial, size_t room) {
  size_t length = 0;
  // Example: received 10, byte 3 says 20, room 8: the length is cut to the 6 received bytes and
  // stays 6, since room - 1 is 7.
  if (received >= kVpdHeaderSize && room > 0) {
    length = page[kVpdLengthByte];
    if (length > received - kVpdHeaderSize) {
      length = received - kVpdHeaderSize;
    }
    if (length > room - 1) {
      length = room - 1;
    }
    memcpy(serial, page + kVpdHeaderSize, length);
  }
  // With room 0 nothing is written, not even a terminator.
  if (room > 0) {
    serial[length] = '\0';
  }
  return length;
}

void ReadIdentifySerial(const unsigned char* identify, size_t received,
                        char (&serial)[kIdentifySerialSize + 1]) {
  size_t length = 0;
  if (received >= kIdentifySerialOffset + kIdentifySerialSize) {
    length = kIdentifySerialSize;
    memcpy(serial, identify + kIdentifySerialOffset, length);
  }
  serial[length] = '\0';
}
