/*
 * Exercises CFileFlow, which appends numbered records to a content file "<name>.con" and keeps an
 * index file "<name>.id" beside it. A record is stored as a 4-byte big-endian length followed by
 * its bytes. The index starts with the 2-byte phase number and grows by 16 bytes for each hundred
 * records. Opening with the resume flag rebuilds count, phase and content size from both files;
 * opening without it empties them. From phase 0 a new phase just starts over; from a dated phase
 * both files first move into a directory named after that date. Failures stop the process, so
 * those tests run in a child and compare its stop text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

#include "datastruct/Date.h"
#include "datastruct/FileFlow.h"
#include "datastruct/TempDir.h"
#include "support/ChildProcess.h"
#include "support/SourceLine.h"

namespace {

// Expected stop messages name this source file; the line number comes from SourceLineOf applied to
// it and a needle.
const char kSource[] = "src/datastruct/FileFlow.cpp";

// Record i: i % 23 bytes (empty ones included) covering every byte value.
std::string RecordOf(int i) {
  // Lengths cycle through 0 to 22, so records 0, 23, 46 and so on are empty; the byte i * 7 + j
  // wraps, e.g. record 2 is the two bytes 14 and 15.
  std::string record(static_cast<size_t>(i % 23), '\0');
  for (size_t j = 0; j < record.size(); ++j) {
    record[j] = static_cast<char>(i * 7 + static_cast<int>(j));
  }
  return record;
}

// Where record k starts in the content file.
off_t OffsetOf(int k) {
  // Each record takes its 4-byte prefix plus its bytes: OffsetOf(3) = (4 + 0) + (4 + 1) + (4 + 2)
  // = 15.
  off_t offset = 0;
  for (int i = 0; i < k; ++i) {
    offset += 4 + static_cast<off_t>(RecordOf(i).size());
  }
  return offset;
}

void AppendRecords(CFileFlow& flow, int from, int to) {
  for (int i = from; i < to; ++i) {
    std::string record = RecordOf(i);
    // Append returns the new record's number, which must equal its position in the flow.
    ASSERT_EQ(flow.Append(record.data(), static_cast<int>(record.size())), i);
  }
}

std::string Read(CFileFlow& flow, int index) {
  // 64 bytes exceed the longest record of 22, so a negative length only means there is no such
  // record.
  char buffer[64];
  int length = flow.Get(index, buffer, sizeof buffer);
  return length < 0 ? "<none>" : std::string(buffer, static_cast<size_t>(length));
}

std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) {
    out.push_back(static_cast<char>(b));
  }
  return out;
}

std::string StopText(const char* kind, const std::string& message, const char* needle) {
  return std::string(kind) + ":" + message + " in line " +
         std::to_string(SourceLineOf(kSource, needle)) + " of file " + kSource + "\n";
}

TEST(FileFlowTest, FilesHoldLengthPrefixedRecordsAndThePhase) {
  TempDir dir;
  // A numeric name becomes eight lowercase hex digits: 255 gives the files 000000ff.con and
  // 000000ff.id.
  CFileFlow flow(255, dir.Path().c_str(), false);
  EXPECT_EQ(flow.Append("ab", 2), 0);
  EXPECT_EQ(flow.Append("", 0), 1);
  EXPECT_EQ(flow.Append("xyz", 3), 2);
  // The empty record still takes 4 zero length bytes, so the content size is 6 + 4 + 7 = 17.
  EXPECT_EQ(ReadWholeFile(dir.Path() + "000000ff.con"),
            Bytes({0, 0, 0, 2, 'a', 'b', 0, 0, 0, 0, 0, 0, 0, 3, 'x', 'y', 'z'}));
  // Below a hundred records the index holds only the phase.
  EXPECT_EQ(ReadWholeFile(dir.Path() + "000000ff.id"), Bytes({0, 0}));
  EXPECT_EQ(flow.GetContentSize(), 17);
  // A negative length is refused with -1 and the count stays 3.
  EXPECT_EQ(flow.Append("abc", -1), -1);
  EXPECT_EQ(flow.GetCount(), 3);
  // From phase 0 a new phase moves nothing and starts over.
  flow.SetCommPhaseNo(0x0102);
  EXPECT_EQ(flow.GetCount(), 0);
  EXPECT_EQ(ReadWholeFile(dir.Path() + "000000ff.con"), "");
  EXPECT_EQ(ReadWholeFile(dir.Path() + "000000ff.id"), Bytes({0x01, 0x02}));
  // No archive directory appears: only the two flow files remain.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

TEST(FileFlowTest, EveryHundredthRecordGetsAnIndexEntry) {
  TempDir dir;
  CFileFlow flow("f", dir.Path().c_str(), false);
  // Each record takes 4 + 3 = 7 bytes. After the hundredth append, the index already holds 16 more
  // bytes: an 8-byte big-endian offset where record 100 will begin, then 8 zero bytes.
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(flow.Append("abc", 3), i);
  }
  // Record 100 starts at 100 * 7 = 0x2BC.
  EXPECT_EQ(ReadWholeFile(dir.Path() + "f.id"),
            Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0xBC, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(FileFlowTest, ResumedFlowReadsEveryRecordBack) {
  TempDir dir;
  {
    CFileFlow flow("f", dir.Path().c_str(), false);
    flow.SetCommPhaseNo(0x4F2B);
    AppendRecords(flow, 0, 250);
  }
  // Resuming rebuilds count, phase and content size from what the first flow left on disk.
  CFileFlow flow("f", dir.Path().c_str(), true);
  EXPECT_EQ(flow.GetCount(), 250);
  EXPECT_EQ(flow.GetCommPhaseNo(), 0x4F2B);
  EXPECT_EQ(flow.GetContentSize(), OffsetOf(250));
  // These reads jump back and forth across the entries for records 100 and 200, so each must
  // succeed whichever record was read before.
  for (int i : {249, 0, 7, 8, 9, 150, 100, 99, 199, 200, 201}) {
    EXPECT_EQ(Read(flow, i), RecordOf(i)) << i;
  }
  for (int i = 0; i < 250; ++i) {
    ASSERT_EQ(Read(flow, i), RecordOf(i)) << i;
  }
  // Numbers past the count and negative numbers yield no record.
  EXPECT_EQ(Read(flow, 250), "<none>");
  EXPECT_EQ(Read(flow, -1), "<none>");
  // Appending after a resume continues numbering at 250.
  AppendRecords(flow, 250, 260);
  EXPECT_EQ(Read(flow, 259), RecordOf(259));
}

TEST(FileFlowTest, TruncateCutsBothFiles) {
  TempDir dir;
  CFileFlow flow("f", dir.Path().c_str(), false);
  flow.SetCommPhaseNo(0x0A0B);
  AppendRecords(flow, 0, 250);
  EXPECT_EQ(Read(flow, 160), RecordOf(160));  // a remembered position to forget
  // Cutting to more records than exist succeeds and changes nothing.
  EXPECT_TRUE(flow.Truncate(300));
  EXPECT_EQ(flow.GetCount(), 250);
  EXPECT_TRUE(flow.Truncate(150));
  EXPECT_EQ(flow.GetCount(), 150);
  std::string index = ReadWholeFile(dir.Path() + "f.id");
  // 18 bytes are the phase plus the one entry for record 100; the entry for record 200 is gone.
  ASSERT_EQ(index.size(), 18u);
  EXPECT_EQ(index.substr(0, 2), Bytes({0x0A, 0x0B}));
  EXPECT_EQ(index.substr(16), Bytes({0x0A, 0x0B}));  // over the last reserved bytes
  // The content file ends exactly where record 150 began.
  EXPECT_EQ(static_cast<off_t>(ReadWholeFile(dir.Path() + "f.con").size()), OffsetOf(150));
  EXPECT_EQ(Read(flow, 149), RecordOf(149));
  EXPECT_EQ(Read(flow, 150), "<none>");
  std::string record = RecordOf(150);
  EXPECT_EQ(flow.Append(record.data(), static_cast<int>(record.size())), 150);
  EXPECT_EQ(Read(flow, 150), record);
  EXPECT_FALSE(flow.Truncate(-1));
  // The cut files resume to the same flow.
  CFileFlow resumed("f", dir.Path().c_str(), true);
  EXPECT_EQ(resumed.GetCount(), 151);
  EXPECT_EQ(resumed.GetCommPhaseNo(), 0x0A0B);
  EXPECT_EQ(Read(resumed, 150), record);
}

TEST(FileFlowTest, OpeningAfreshEmptiesExistingFiles) {
  TempDir dir;
  {
    CFileFlow flow("f", dir.Path().c_str(), false);
    flow.SetCommPhaseNo(0x0102);
    AppendRecords(flow, 0, 120);
  }
  CFileFlow flow("f", dir.Path().c_str(), false);
  // Opening without the resume flag discards the old records and resets the phase to 0.
  EXPECT_EQ(flow.GetCount(), 0);
  EXPECT_EQ(flow.GetCommPhaseNo(), 0);
  EXPECT_EQ(ReadWholeFile(dir.Path() + "f.con"), "");
  EXPECT_EQ(ReadWholeFile(dir.Path() + "f.id"), Bytes({0, 0}));
}

TEST(FileFlowTest, ResumeWithEmptyIndexStartsAtPhaseZero) {
  TempDir dir;
  // The content holds one record, but the index is empty; resuming then treats the flow as new and
  // empties the content file too.
  WriteWholeFile(dir.Path() + "f.con", Bytes({0, 0, 0, 1, 'a'}));
  WriteWholeFile(dir.Path() + "f.id", "");
  CFileFlow flow("f", dir.Path().c_str(), true);
  EXPECT_EQ(flow.GetCount(), 0);
  EXPECT_EQ(flow.GetCommPhaseNo(), 0);
  EXPECT_EQ(ReadWholeFile(dir.Path() + "f.con"), "");
  EXPECT_EQ(ReadWholeFile(dir.Path() + "f.id"), Bytes({0, 0}));
}

TEST(FileFlowTest, FilesThatDoNotFitTogetherStop) {
  struct Case {
    const char* name;
    int records;
    int cut;  // bytes cut from the end of the content file
  };
  // Record 4 has 4 bytes, so the second case cuts its body and the last byte of its length prefix.
  // The third case puts 100 empty records behind an index with no entry. Each case ends in the
  // same runtime error.
  const Case cases[] = {
      {"last record cut short", 5, 2},
      {"length field cut short", 5, static_cast<int>(RecordOf(4).size()) + 1},
      {"more than 99 records behind the last entry", 0, 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string content = dir.Path() + "f.con";
    if (c.records > 0) {
      CFileFlow flow("f", dir.Path().c_str(), false);
      AppendRecords(flow, 0, c.records);
    } else {
      // An index without entries in front of 100 records.
      WriteWholeFile(dir.Path() + "f.id", Bytes({0, 0}));
      std::string records;
      for (int i = 0; i < 100; ++i) {
        records += Bytes({0, 0, 0, 0});
      }
      WriteWholeFile(content, records);
    }
    // The third case cuts 0 bytes, leaving its hand-written files intact.
    std::filesystem::resize_file(content, std::filesystem::file_size(content) - c.cut);
    // The stop ends the process, so the resuming constructor runs in a child whose signal and
    // output are checked.
    ChildResult r = RunInChild([&] { CFileFlow flow("f", dir.Path().c_str(), true); });
    EXPECT_TRUE(r.signaled) << c.name;
    EXPECT_EQ(r.out, StopText("RuntimeError", "size!=m_nContentSize || i>=BLOCK_SIZE",
                              "QDXC_RUNTIME_ERROR(\"size!=m_nContentSize"))
        << c.name;
  }
}

TEST(FileFlowTest, ShortBufferStops) {
  TempDir dir;
  CFileFlow flow("f", dir.Path().c_str(), false);
  flow.Append("abcd", 4);
  // Reading a 4-byte record into 3 bytes stops instead of returning part of it.
  ChildResult r = RunInChild([&] {
    char buffer[3];
    flow.Get(0, buffer, sizeof buffer);
  });
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.out, StopText("RuntimeError", "Insufficient buffer length while reading CFlow",
                            "Insufficient buffer length"));
}

TEST(FileFlowTest, UnopenablePathStops) {
  TempDir dir;
  std::string missing = dir.Path() + "no/such/dir/";
  // A directory that does not exist cannot hold the flow files, and the constructor stops.
  ChildResult r = RunInChild([&] { CFileFlow flow("f", missing.c_str(), false); });
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.out,
            StopText("RuntimeError", "can not open CFlow file", "\"can not open CFlow file\""));
}

// Phases here come from CDate::DateToLong; the archive directory of a flow is named after its old
// phase's date.
const unsigned short kDay1 = static_cast<unsigned short>(CDate::DateToLong("20211224"));
const unsigned short kDay2 = static_cast<unsigned short>(CDate::DateToLong("20211225"));

void MakeDatedFlow(const std::string& path, int records) {
  CFileFlow flow("f", path.c_str(), false);
  flow.SetCommPhaseNo(kDay1);
  AppendRecords(flow, 0, records);
}

// ASSERT inside a void helper returns from it early on the first failure.
void ExpectDatedFlow(const std::string& path, int records) {
  CFileFlow flow("f", path.c_str(), true);
  ASSERT_EQ(flow.GetCount(), records);
  EXPECT_EQ(flow.GetCommPhaseNo(), kDay1);
  for (int i = 0; i < records; ++i) {
    ASSERT_EQ(Read(flow, i), RecordOf(i)) << i;
  }
}

TEST(FileFlowTest, NewPhaseArchivesIntoTheOldPhasesDirectory) {
  TempDir dir;
  MakeDatedFlow(dir.Path(), 130);
  std::string archived = dir.Path() + "20211224/";
  {
    CFileFlow flow("f", dir.Path().c_str(), true);
    flow.SetCommPhaseNo(kDay2);
    EXPECT_EQ(flow.GetCount(), 0);
    EXPECT_EQ(flow.GetCommPhaseNo(), kDay2);
    EXPECT_EQ(flow.Append("new", 3), 0);
  }
  // The archive is a complete flow that resumes with all 130 records and the old phase.
  ExpectDatedFlow(archived, 130);
  CFileFlow current("f", dir.Path().c_str(), true);
  EXPECT_EQ(current.GetCount(), 1);
  EXPECT_EQ(current.GetCommPhaseNo(), kDay2);
  EXPECT_EQ(Read(current, 0), "new");
}

TEST(FileFlowTest, FailedArchiveKeepsEveryOldRecord) {
  struct Case {
    const char* name;
    void (*prepare)(const std::string& path);  // spoils the archive place
    const char* failedFile;                    // the file the stop names
    const char* error;
  };
  // A regular file with the directory's name makes the move of f.con fail with "Not a directory".
  // An archived f.con or f.id already in place makes that file's move fail with "File exists".
  const Case cases[] = {
      {"a regular file has the directory's name",
       [](const std::string& path) { WriteWholeFile(path + "20211224", "occupied"); }, "f.con",
       "Not a directory"},
      {"an archived content file is in the way",
       [](const std::string& path) {
         std::filesystem::create_directory(path + "20211224");
         WriteWholeFile(path + "20211224/f.con", "older archive");
       },
       "f.con", "File exists"},
      {"an archived index file is in the way",
       [](const std::string& path) {
         std::filesystem::create_directory(path + "20211224");
         WriteWholeFile(path + "20211224/f.id", "older archive");
       },
       "f.id", "File exists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    MakeDatedFlow(dir.Path(), 130);
    c.prepare(dir.Path());
    ChildResult r = RunInChild([&] {
      CFileFlow flow("f", dir.Path().c_str(), true);
      flow.SetCommPhaseNo(kDay2);
    });
    EXPECT_TRUE(r.signaled);
    std::string from = dir.Path() + c.failedFile;
    std::string to = dir.Path() + "20211224/" + c.failedFile;
    // The message names both paths and ends with the system's text for the error.
    EXPECT_EQ(r.out, StopText("RuntimeError",
                              "Can not move CFlow file " + from + " to " + to + ": " + c.error,
                              "QDXC_RUNTIME_ERROR(message.c_str())"));
    // After each failure the flow in place still resumes with all 130 records and the old phase.
    ExpectDatedFlow(dir.Path(), 130);
    // Older archive files that were in the way keep their content.
    for (const char* older : {"20211224/f.con", "20211224/f.id"}) {
      if (std::filesystem::exists(dir.Path() + older)) {
        EXPECT_EQ(ReadWholeFile(dir.Path() + older), "older archive");
      }
    }
  }
}

}  // namespace
