/*
 * Tests the CChannel base through ScriptedChannel, whose implementation hooks return results set
 * by the test and count their calls. Attaching a log writes a record with the peer's name; each
 * read, write and disconnect then adds a record typed by its outcome. Operations after a
 * disconnect, or after a failed connection check, are refused with -1 without reaching the hooks.
 * ReadRecords flushes and parses the log back into header fields and data, so each test compares
 * exact record sequences.
 */
#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "network/Channel.h"
#include "network/ChannelLog.h"

namespace {

// A channel whose operations return scripted results and count their calls.
class ScriptedChannel : public CChannel {
 public:
  // Always a stream channel; the remote name is kept as the given pointer, so it must outlive the
  // channel.
  explicit ScriptedChannel(int descriptor, const char* remote = "")
      : CChannel(CT_STREAM, descriptor), m_remote(remote) {}

  const char* GetRemoteName() override { return m_remote; }

  int readResult = 0;
  int writeResult = 0;
  std::string readData;  // copied into the buffer on a positive read
  int readCalls = 0;
  int writeCalls = 0;
  int disconnectCalls = 0;
  bool checkResult = true;

 protected:
  int ReadImp(int, char* buffer) override {
    ++readCalls;
    // Copies readData whatever readResult says, so the caller's buffer must hold readData.size()
    // bytes.
    memcpy(buffer, readData.data(), readData.size());
    return readResult;
  }
  int WriteImp(int, char*) override {
    ++writeCalls;
    return writeResult;
  }
  bool AvailableImp() override { return true; }
  bool DisconnectImp() override {
    ++disconnectCalls;
    return false;
  }
  bool CheckConnectionImp() override { return checkResult; }

 private:
  const char* m_remote;
};

// One record read back from a log: header fields and data.
struct Record {
  unsigned int descriptor;
  unsigned int seconds;
  unsigned short micros;
  unsigned short type;
  unsigned short length;
  unsigned short reserved;
  std::string data;
};

// Most significant byte first: {0x01, 0x02} with width 2 gives 0x0102 = 258.
unsigned int BigEndian(const unsigned char* p, int width) {
  unsigned int value = 0;
  for (int i = 0; i < width; ++i) {
    value = value << 8 | p[i];
  }
  return value;
}

std::vector<Record> ReadRecords(FILE* log) {
  // Flushes first so buffered records reach the file before it is rewound and read.
  fflush(log);
  rewind(log);
  std::string bytes;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, log)) > 0) {
    bytes.append(buffer, n);
  }
  std::vector<Record> records;
  size_t at = 0;
  // Parses while a whole header remains; a short trailing piece or data cut off by the file's end
  // leaves at different from the size, and the check below reports it.
  while (at + 16 <= bytes.size()) {
    const unsigned char* h = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    Record r{BigEndian(h, 4),
             BigEndian(h + 4, 4),
             static_cast<unsigned short>(BigEndian(h + 8, 2)),
             static_cast<unsigned short>(BigEndian(h + 10, 2)),
             static_cast<unsigned short>(BigEndian(h + 12, 2)),
             static_cast<unsigned short>(BigEndian(h + 14, 2)),
             {}};
    r.data = bytes.substr(at + 16, r.length);
    records.push_back(r);
    at += 16 + r.length;
  }
  EXPECT_EQ(at, bytes.size()) << "trailing bytes in the log";
  return records;
}

class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // tmpfile's file goes away when TearDown closes it.
    log = tmpfile();
    ASSERT_NE(log, nullptr);
  }
  void TearDown() override { fclose(log); }
  FILE* log = nullptr;
};

TEST_F(ChannelTest, StartsConnectedWithTypeAndDescriptor) {
  ScriptedChannel channel(9);
  EXPECT_TRUE(channel.IsConnected());
  EXPECT_EQ(channel.GetSelectId(), 9);
  EXPECT_EQ(channel.GetChannelType(), CT_STREAM);
  EXPECT_EQ(channel.GetRemoteCommonName(), nullptr);
  EXPECT_TRUE(channel.Available());
}

TEST_F(ChannelTest, RecordsEveryOperationByType) {
  // A descriptor with four distinct bytes shows their big-endian order in every record.
  ScriptedChannel channel(0x01020304, "10.0.0.7");
  timeval before;
  gettimeofday(&before, nullptr);
  channel.SetLogFile(log);
  char buffer[16];
  channel.readData = "abc";
  channel.readResult = 3;
  EXPECT_EQ(channel.Read(sizeof buffer, buffer), 3);
  channel.readResult = 0;
  EXPECT_EQ(channel.Read(sizeof buffer, buffer), 0);
  channel.readResult = -1;
  EXPECT_EQ(channel.Read(sizeof buffer, buffer), -1);
  char out[] = "hello";
  channel.writeResult = 2;
  EXPECT_EQ(channel.Write(5, out), 2);
  channel.writeResult = 0;
  EXPECT_EQ(channel.Write(5, out), 0);
  channel.writeResult = -3;
  EXPECT_EQ(channel.Write(5, out), -3);
  EXPECT_FALSE(channel.Disconnect());
  EXPECT_EQ(channel.Read(sizeof buffer, buffer), -1);
  EXPECT_EQ(channel.Write(5, out), -1);
  EXPECT_EQ(channel.readCalls, 3);
  EXPECT_EQ(channel.writeCalls, 3);
  timeval after;
  gettimeofday(&after, nullptr);

  struct Expected {
    unsigned short type;
    std::string data;
  };
  // Type 0 is the name record written by SetLogFile, with its NUL (9 bytes); reads give 1 with
  // data or 3 on error, writes give 2 with only the bytes written ("he") or 4 on error, then 5 for
  // disconnect and 6 and 7 for the refused read and write.
  const Expected expected[] = {
      {0, std::string("10.0.0.7", 9)},
      {1, "abc"},
      {1, ""},
      {3, ""},
      {2, "he"},
      {2, ""},
      {4, ""},
      {5, ""},
      {6, ""},
      {7, ""},
  };
  std::vector<Record> records = ReadRecords(log);
  ASSERT_EQ(records.size(), std::size(expected));
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i].descriptor, 0x01020304u);
    // Seconds lie between the clock readings taken before attaching and after the last operation.
    EXPECT_GE(records[i].seconds, static_cast<unsigned int>(before.tv_sec));
    EXPECT_LE(records[i].seconds, static_cast<unsigned int>(after.tv_sec));
    EXPECT_EQ(records[i].type, expected[i].type);
    EXPECT_EQ(records[i].length, expected[i].data.size());
    EXPECT_EQ(records[i].reserved, 0);
    EXPECT_EQ(records[i].data, expected[i].data);
  }
}

TEST_F(ChannelTest, SecondDisconnectClosesNothingAndWritesNothing) {
  ScriptedChannel channel(5);
  channel.SetLogFile(log);
  EXPECT_FALSE(channel.Disconnect());
  EXPECT_FALSE(channel.Disconnect());
  // The second disconnect does not reach the implementation and adds no record.
  EXPECT_EQ(channel.disconnectCalls, 1);
  EXPECT_FALSE(channel.IsConnected());
  EXPECT_FALSE(channel.Available());
  EXPECT_FALSE(channel.CheckConnection());
  std::vector<Record> records = ReadRecords(log);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].type, 0);
  EXPECT_EQ(records[0].data, std::string(1, '\0'));  // no peer name: its NUL alone
  EXPECT_EQ(records[1].type, 5);
}

TEST_F(ChannelTest, WithoutLogNothingIsRecordedAndResultsHold) {
  ScriptedChannel channel(5);
  channel.SetLogFile(nullptr);
  channel.Disconnect();
  char buffer[4];
  EXPECT_EQ(channel.Read(4, buffer), -1);
  EXPECT_EQ(channel.Write(4, buffer), -1);
  EXPECT_EQ(channel.readCalls, 0);
  EXPECT_EQ(channel.writeCalls, 0);
  // Nothing was written to the test's file, so its position is still 0.
  EXPECT_EQ(ftell(log), 0);
}

TEST_F(ChannelTest, DetachingStopsRecording) {
  ScriptedChannel channel(5);
  channel.SetLogFile(log);
  channel.SetLogFile(nullptr);
  channel.Disconnect();
  // Only the name record from attaching remains; the disconnect after detaching is not logged.
  EXPECT_EQ(ReadRecords(log).size(), 1u);
}

TEST_F(ChannelTest, CheckConnectionStoresTheImplementationsAnswer) {
  ScriptedChannel channel(5);
  EXPECT_TRUE(channel.CheckConnection());
  channel.checkResult = false;
  EXPECT_FALSE(channel.CheckConnection());
  // A failed check marks the channel disconnected, so later reads are refused without calling
  // ReadImp.
  EXPECT_FALSE(channel.IsConnected());
  char buffer[4];
  EXPECT_EQ(channel.Read(4, buffer), -1);
  EXPECT_EQ(channel.readCalls, 0);
}

// Reads on one thread and writes on another: every record stays whole.
TEST_F(ChannelTest, ConcurrentReadAndWriteRecordsNeverInterleave) {
  ScriptedChannel channel(7);
  channel.readData = std::string(300, 'r');
  channel.readResult = 300;
  channel.writeResult = 200;
  channel.SetLogFile(log);
  const int kEach = 2000;
  std::thread reader([&] {
    char buffer[300];
    for (int i = 0; i < kEach; ++i) {
      channel.Read(sizeof buffer, buffer);
    }
  });
  std::string out(200, 'w');
  for (int i = 0; i < kEach; ++i) {
    channel.Write(200, &out[0]);
  }
  reader.join();
  std::vector<Record> records = ReadRecords(log);
  // One name record plus one per read and per write; a whole record with matching data shows that
  // no other record's bytes were mixed in.
  ASSERT_EQ(records.size(), 1u + 2 * kEach);
  int reads = 0;
  for (size_t i = 1; i < records.size(); ++i) {
    const Record& r = records[i];
    ASSERT_TRUE(r.type == CLT_READ || r.type == CLT_WRITE) << i;
    reads += r.type == CLT_READ;
    ASSERT_EQ(r.data, r.type == CLT_READ ? channel.readData : out) << i;
  }
  EXPECT_EQ(reads, kEach);
}

}  // namespace
