/*
 * Tests the channel log's record format and its files. Each record is a 16-byte big-endian header
 * (descriptor, low 32 bits of the seconds, microseconds modulo 65536, type, length, a zero
 * reserved field) followed by the data. Log files are named after a front, with ".slog" appended,
 * inside a given directory. They are created or made owner-only, always appended to, and refused
 * when the path is a symbolic link or the directory is missing. ChannelLogFileTest gives each file
 * test its own temporary directory and removes it afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "network/ChannelLog.h"

namespace {

// Header bytes written by hand from the record layout.
TEST(ChannelLogTest, EncodesHeaderBigEndian) {
  timeval time{0x1234567890LL, 999999};  // seconds keep their low 32 bits
  std::string record = EncodeChannelLogRecord(0x0A0B0C0D, time, 2, 3, "xyz");
  const unsigned char expected[] = {
      0x0A, 0x0B, 0x0C, 0x0D,  // descriptor
      0x34, 0x56, 0x78, 0x90,  // seconds, low 32 bits
      0x42, 0x3F,              // 999999 % 65536 = 16959
      0x00, 0x02,              // type
      0x00, 0x03,              // length
      0x00, 0x00,              // reserved
      'x',  'y',  'z',
  };
  EXPECT_EQ(record, std::string(reinterpret_cast<const char*>(expected), sizeof expected));
}

TEST(ChannelLogTest, EncodesEveryTypeWithEmptyData) {
  for (unsigned short type = 0; type <= 7; ++type) {
    // 65536 microseconds wraps to 0 in the 16-bit field.
    timeval time{1, 65536};
    // Descriptor -1 is written as 0xFFFFFFFF; a null pointer with length 0 gives a header-only
    // record.
    std::string record = EncodeChannelLogRecord(-1, time, type, 0, nullptr);
    const unsigned char expected[] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0, 0, 0, static_cast<unsigned char>(type), 0, 0, 0, 0};
    EXPECT_EQ(record, std::string(reinterpret_cast<const char*>(expected), sizeof expected))
        << type;
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ChannelLogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the Xs in place; the trailing slash is kept because the file is looked for
    // at dir + name + ".slog".
    char pattern[] = "/tmp/qdxc-slog-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = std::string(pattern) + "/";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string dir;
};

TEST_F(ChannelLogFileTest, CreatesOwnerOnlyFileAndAppendsAcrossOpens) {
  for (const char* text : {"first", "second"}) {
    FILE* log = OpenChannelLogFile(dir.c_str(), "front1");
    ASSERT_NE(log, nullptr);
    // Length 5 is passed for both texts, so "second" is written as "secon"; each record is 16 + 5
    // = 21 bytes.
    WriteChannelLogRecord(log, 3, 2, 5, text);
    fclose(log);
  }
  std::string path = dir + "front1.slog";
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::string bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 2u * (16 + 5));
  EXPECT_EQ(bytes.substr(16, 5), "first");
  // The second record starts at 21, so its data begins at 21 + 16.
  EXPECT_EQ(bytes.substr(21 + 16, 5), "secon");
}

TEST_F(ChannelLogFileTest, RefusesSymbolicLinkAndMissingDirectory) {
  std::string target = dir + "target";
  std::ofstream(target) << "keep";
  // The link is refused, and the target keeps its content, so nothing was written through the
  // link.
  ASSERT_EQ(symlink(target.c_str(), (dir + "linked.slog").c_str()), 0);
  EXPECT_EQ(OpenChannelLogFile(dir.c_str(), "linked"), nullptr);
  EXPECT_EQ(ReadFile(target), "keep");
  EXPECT_EQ(OpenChannelLogFile((dir + "missing/").c_str(), "x"), nullptr);
}

TEST_F(ChannelLogFileTest, ExistingFileKeepsItsBytesIsAppendedToAndBecomesOwnerOnly) {
  std::string path = dir + "old.slog";
  std::ofstream(path) << "OLD";
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  FILE* log = OpenChannelLogFile(dir.c_str(), "old");
  ASSERT_NE(log, nullptr);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "others could read the session's bytes";
  fseek(log, 0, SEEK_SET);  // append mode writes at the end all the same
  // A header-only record appended after the 3 existing bytes, giving 19 bytes in all.
  WriteChannelLogRecord(log, 1, 5, 0, nullptr);
  fclose(log);
  std::string bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 3u + 16);
  EXPECT_EQ(bytes.substr(0, 3), "OLD");
}
}  // namespace
