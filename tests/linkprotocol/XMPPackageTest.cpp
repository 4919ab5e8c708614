/*
 * Tests parsing and building of CXMPPackage headers. The test bytes show a 4-byte header: a type
 * byte, an extension-length byte, then a two-byte big-endian body length; a nonzero extension
 * holds a tag byte, a data-length byte and the data, so its length is the data length plus 2.
 * ValidPackage returns the bytes the package takes, or -1 when bytes are missing, -2 for a body
 * over 4096 and -3 for a bad extension length. MakePackage writes the header in front of the body
 * that FillPackage loaded, returning 0 or -1; WindowOf reads the bytes the package currently
 * spans.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "linkprotocol/XMPPackage.h"
#include "support/PackageBytes.h"

namespace {

// An explicit length keeps embedded zero bytes, which a plain C-string constructor would stop at.
std::string Bytes(const char* text, size_t length) { return std::string(text, length); }

struct ParseCase {
  const char* name;
  std::string bytes;
  int result;
  int type;
  int tag;
  int dataLength;
  std::string body;
};

// 2 + 125 = 127 bytes, the largest extension length the parser accepts.
std::string Extension127() {
  // tag 9, data length 125, then 125 data bytes.
  return std::string("\x09\x7D", 2) + std::string(125, 'e');
}

// The result counts header, extension and body: the largest extension gives 4 + 127 + 1 = 132, and
// "rest" after a 1-byte body leaves the result at 5.
TEST(XMPPackage, ParsesHeadersWithinTheLimits) {
  const ParseCase cases[] = {
      {"plain data",
       Bytes("\x02\x00\x00\x03"
             "abc",
             7),
       7, 2, 0, 0, "abc"},
      {"bytes behind the package stay outside",
       Bytes("\x02\x00\x00\x01"
             "a"
             "rest",
             9),
       5, 2, 0, 0, "a"},
      {"heartbeat", Bytes("\x00\x02\x00\x00\x05\x00", 6), 6, 0, 5, 0, ""},
      {"write time-out", Bytes("\x00\x06\x00\x00\x07\x04\x00\x00\x00\x27", 10), 10, 0, 7, 4, ""},
      {"largest extension", Bytes("\x02\x7F\x00\x01", 4) + Extension127() + "Z", 132, 2, 9, 125,
       "Z"},
      {"largest body", Bytes("\x02\x00\x10\x00", 4) + std::string(4096, 'b'), 4100, 2, 0, 0,
       std::string(4096, 'b')},
  };
  for (const ParseCase& c : cases) {
    CXMPPackage package;
    FillPackage(package, c.bytes);
    EXPECT_EQ(c.result, package.ValidPackage()) << c.name;
    EXPECT_EQ(c.type, package.GetActiveID()) << c.name;
    EXPECT_EQ(c.tag, package.GetTag()) << c.name;
    EXPECT_EQ(c.dataLength, package.GetExtensionDataLength()) << c.name;
    // After a good parse the window holds only the body.
    EXPECT_EQ(c.body, WindowOf(package)) << c.name;
  }
}

// Body length 0x1001 is 4097, one over the limit; extension lengths 1, 128 and 255 are refused, 1
// being too short to hold a tag and a data length.
TEST(XMPPackage, RefusesIncompleteAndMalformedHeaders) {
  const struct {
    const char* name;
    std::string bytes;
    int result;
  } cases[] = {
      {"three bytes", Bytes("\x02\x00\x00", 3), -1},
      {"half a body",
       Bytes("\x02\x00\x00\x04"
             "ab",
             6),
       -1},
      {"half an extension", Bytes("\x00\x06\x00\x00\x07\x04\x00", 7), -1},
      {"body 4097", Bytes("\x02\x00\x10\x01", 4), -2},
      {"body 65535", Bytes("\x02\x00\xFF\xFF", 4), -2},
      {"extension length 1",
       Bytes("\x02\x01\x00\x00"
             "x",
             5),
       -3},
      {"extension length 128", Bytes("\x02\x80\x00\x00", 4), -3},
      {"extension length 255", Bytes("\x02\xFF\x00\x00", 4), -3},
  };
  for (const auto& c : cases) {
    CXMPPackage package;
    FillPackage(package, c.bytes);
    EXPECT_EQ(c.result, package.ValidPackage()) << c.name;
    // A refused package keeps its window as it was loaded.
    EXPECT_EQ(c.bytes, WindowOf(package)) << c.name << ": nothing consumed";
  }
}

// The second package has no extension, so tag, data length and stored data must read 0; byte 3 of
// the data was 0x27 before.
TEST(XMPPackage, ClearsTheExtensionOfTheLastPackage) {
  CXMPPackage package;
  FillPackage(package, Bytes("\x00\x06\x00\x00\x07\x04\x00\x00\x00\x27"
                             "\x02\x00\x00\x00",
                             14));
  ASSERT_EQ(10, package.ValidPackage());
  EXPECT_EQ(7, package.GetTag());
  FillPackage(package, Bytes("\x02\x00\x00\x00", 4));
  ASSERT_EQ(4, package.ValidPackage());
  EXPECT_EQ(0, package.GetTag());
  EXPECT_EQ(0, package.GetExtensionDataLength());
  EXPECT_EQ(0, package.GetExtensionData()[3]);
}

TEST(XMPPackage, WritesDataAndControlHeaders) {
  CXMPPackage data;
  FillPackage(data, "hello", 133);
  data.SetType(2);
  // Type 2, no extension and body length 5 give the header 02 00 00 05.
  ASSERT_EQ(0, data.MakePackage());
  EXPECT_EQ(Bytes("\x02\x00\x00\x05"
                  "hello",
                  9),
            WindowOf(data));

  CXMPPackage control;
  FillPackage(control, "", 133);
  const unsigned char seconds[4] = {0x00, 0x00, 0x00, 0x27};
  // Tag 7 with 4 data bytes gives extension length 6; with no SetType the written type byte is 0.
  control.SetExtHeader(7, 4, seconds);
  ASSERT_EQ(0, control.MakePackage());
  EXPECT_EQ(Bytes("\x00\x06\x00\x00\x07\x04\x00\x00\x00\x27", 10), WindowOf(control));
}

TEST(XMPPackage, RefusesWhatTheWireCannotCarry) {
  CXMPPackage noRoom;
  FillPackage(noRoom, "x", 3);
  // MakePackage returns -1 when the fill leaves too little room for the header, here 3.
  EXPECT_EQ(-1, noRoom.MakePackage());

  CXMPPackage tooLong;
  FillPackage(tooLong, std::string(4097, 'l'), 133);
  EXPECT_EQ(-1, tooLong.MakePackage());

  CXMPPackage longest;
  FillPackage(longest, std::string(4096, 'l'), 133);
  EXPECT_EQ(0, longest.MakePackage());

  // 126 data bytes would need an extension length of 128.
  const std::string data(127, 'd');
  CXMPPackage bigExtension;
  FillPackage(bigExtension, "", 133);
  // 126 data bytes would need extension length 128, over 127, so it fails; 125 bytes give 7F.
  bigExtension.SetExtHeader(9, 126, reinterpret_cast<const unsigned char*>(data.data()));
  EXPECT_EQ(-1, bigExtension.MakePackage());
  bigExtension.SetExtHeader(9, 125, reinterpret_cast<const unsigned char*>(data.data()));
  ASSERT_EQ(0, bigExtension.MakePackage());
  EXPECT_EQ(Bytes("\x00\x7F\x00\x00\x09\x7D", 6) + std::string(125, 'd'), WindowOf(bigExtension));
}

}  // namespace
