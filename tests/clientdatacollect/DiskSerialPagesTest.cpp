#include "clientdatacollect/linux/DiskSerialPages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Bytes in a heap block of exactly their size, so that a read past them
// is caught by AddressSanitizer.
std::unique_ptr<unsigned char[]> Exact(const std::vector<unsigned char>& bytes) {
  std::unique_ptr<unsigned char[]> block(new unsigned char[bytes.size() + (bytes.empty() ? 1 : 0)]);
  std::copy(bytes.begin(), bytes.end(), block.get());
  return block;
}

struct TVpdCase {
  unsigned char lengthByte;
  std::string serialBytes;
  size_t received;  // of the page's bytes
  size_t room;
  std::string serial;
};

TEST(DiskSerialPagesTest, UnitSerialPageLengthIsClampedToWhatCameAndToTheRoom) {
  const TVpdCase cases[] = {
      {8, "WD-12345", 12, 32, "WD-12345"},
      {8, "WD-12345trailer", 19, 32, "WD-12345"},
      {255, "SHORT", 9, 32, "SHORT"},        // the length claims more than came
      {255, std::string(251, 'S'), 255, 17, std::string(16, 'S')},  // more than the room
      {4, "AB\0D", 8, 32, "AB"},              // the text ends at a NUL
      {0, "", 4, 32, ""},
      {9, "", 3, 32, ""},                     // no header
      {9, "", 0, 32, ""},
      {5, "ABCDE", 9, 1, ""},
  };
  for (const TVpdCase& c : cases) {
    SCOPED_TRACE(c.serial);
    std::vector<unsigned char> page = {0x00, 0x80, 0x00, c.lengthByte};
    page.insert(page.end(), c.serialBytes.begin(), c.serialBytes.end());
    page.resize(c.received);
    auto block = Exact(page);
    std::unique_ptr<char[]> serial(new char[c.room]);
    size_t length = ReadVpdUnitSerial(block.get(), c.received, serial.get(), c.room);
    EXPECT_EQ(std::string(serial.get()), c.serial);
    EXPECT_LE(length, c.room - 1);
  }
}

TEST(DiskSerialPagesTest, IdentifySerialIsTheTwentyByteFieldAndATerminator) {
  std::vector<unsigned char> identify(kIdentifySize, 'x');
  std::string field = "  WD-WCC4N1234567890";
  std::copy(field.begin(), field.end(), identify.begin() + 20);
  auto block = Exact(identify);
  char serial[kIdentifySerialSize + 1];
  ReadIdentifySerial(block.get(), identify.size(), serial);
  EXPECT_STREQ(serial, field.c_str());

  identify[25] = 0;
  block = Exact(identify);
  ReadIdentifySerial(block.get(), identify.size(), serial);
  EXPECT_STREQ(serial, "  WD-");

  // Too little data for the field.
  std::vector<unsigned char> shortData(39, 'y');
  block = Exact(shortData);
  ReadIdentifySerial(block.get(), shortData.size(), serial);
  EXPECT_STREQ(serial, "");
  shortData.push_back('z');
  block = Exact(shortData);
  ReadIdentifySerial(block.get(), shortData.size(), serial);
  EXPECT_EQ(std::string(serial), std::string(19, 'y') + "z");
}

}  // namespace
