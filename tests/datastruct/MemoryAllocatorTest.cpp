/*
 * Checks the region allocator that lays a header and an id-indexed block table at the front of a
 * byte region and hands out blocks behind them. The header holds the region's own address at byte
 * 0, the value 1 at byte 8 and the free address at byte 16. Eight-byte table entries follow from
 * byte 24, and automatic ids start at 5. CBufferAllocator runs over the fixture's 4096-byte vector
 * and CNormalMemoryAllocator takes its sizes from configuration. Cases that must stop run in a
 * child process through RunInChild, and ExpectStop then checks for SIGABRT and the exact text
 * printed before the abort.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "TestRegions.h"
#include "datastruct/MemoryAllocator.h"
#include "datastruct/NormalMemoryAllocator.h"
#include "support/CaptureProbeLogger.h"
#include "support/ChildProcess.h"
#include "support/SourceLine.h"
#include "utility/MonitorIndexKinds.h"

namespace {

const char kSource[] = "src/datastruct/MemoryAllocator.cpp";
const uint32_t kBlocks = 16;
// Where the first block starts: 24 header bytes plus one 8-byte entry for each of the 16 ids, 24 +
// 128 = 152.
const size_t kTableEnd = 24 + 8 * kBlocks;

// Expected output of a RuntimeError stop raised in kSource; needle is a piece of the raising
// statement's text, passed on to StopText.
std::string RuntimeStop(const std::string& message, const std::string& needle) {
  return StopText("RuntimeError", message, kSource, needle);
}

// The child must have died by SIGABRT and printed exactly text; label only tags the failure
// messages.
void ExpectStop(const ChildResult& r, const std::string& text, const std::string& label = "") {
  EXPECT_TRUE(r.signaled) << label;
  EXPECT_EQ(r.signal, SIGABRT) << label;
  EXPECT_EQ(r.out, text) << label;
}

class MemoryAllocatorTest : public ::testing::Test {
 protected:
  // A fresh 4096-byte region for each TEST_F, so no test sees another's blocks.
  std::vector<char> m_buffer = std::vector<char>(4096);
};

TEST_F(MemoryAllocatorTest, FreshRegionHasItsHeaderAndGivesIdsFromFive) {
  CBufferAllocator allocator(m_buffer, kBlocks);
  allocator.init(false);
  char* start = m_buffer.data();
  uint64_t self;
  uint32_t one;
  // Reads the raw header bytes rather than going through the allocator, so the on-region layout
  // itself is checked.
  memcpy(&self, start, 8);
  memcpy(&one, start + 8, 4);
  EXPECT_EQ(self, reinterpret_cast<uintptr_t>(start));
  EXPECT_EQ(one, 1u);
  EXPECT_TRUE(allocator.isValid());
  // Ids 0 to 4 are never handed out automatically, so the count starts at 5.
  EXPECT_EQ(allocator.GetUseCount(), 5);

  int id = -1;
  char* first = allocator.alloc(100, id, false);
  EXPECT_EQ(id, 5);
  // 152 bytes in, right behind the table, as kTableEnd gives.
  EXPECT_EQ(first, start + kTableEnd);
  id = -1;
  char* second = allocator.alloc(7, id, false);
  EXPECT_EQ(id, 6);
  EXPECT_EQ(second, first + 100);  // back to back, no rounding
  EXPECT_EQ(allocator.GetUseCount(), 6);
  EXPECT_EQ(allocator.GetEmptyAddress(), second + 7);
  // The table in the region records the blocks by id.
  char* entry;
  // The entry for id 6 sits at 24 + 8 * 6 = 72.
  memcpy(&entry, start + 24 + 8 * 6, 8);
  EXPECT_EQ(entry, second);
}

TEST_F(MemoryAllocatorTest, RequestedIdsAndReuseByIdAndRefusals) {
  CBufferAllocator allocator(m_buffer, kBlocks);
  allocator.init(false);
  int three = 3;
  // An explicit id below 5 is accepted; id stays 3 because only automatic requests write a new id
  // back.
  char* block = allocator.alloc(10, three, false);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(three, 3);
  EXPECT_EQ(allocator.GetUseCount(), 5);  // the hint moves only for automatic ids
  // Kept to show that none of the refused or reuse requests below moves the free address.
  char* free = allocator.GetEmptyAddress();

  struct Case {
    int size;
    int id;
    bool reuse;
    char* expected;
  };
  const Case cases[] = {
      {10, 3, false, nullptr},  // taken
      {10, 3, true, block},     // found again
      {10, 4, true, nullptr},   // free id
      {10, 16, false, nullptr}, {10, 16, true, nullptr}, {10, -2, false, nullptr},
      {10, -2, true, nullptr},  {-1, 4, false, nullptr}, {-5, -1, false, nullptr},
  };
  // With reuse set, a used id gives back its existing block and an unused one gives null; id 16
  // (the table size) and -2 are out of range, and negative sizes are refused. id is never
  // rewritten in any of these cases.
  for (const Case& c : cases) {
    int id = c.id;
    EXPECT_EQ(allocator.alloc(c.size, id, c.reuse), c.expected) << c.size << " " << c.id;
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(allocator.GetEmptyAddress(), free);
  }
  // IsBlockUsed answers true for the out-of-range ids 16 and -1, so true means the id cannot be
  // taken.
  EXPECT_TRUE(allocator.IsBlockUsed(3));
  EXPECT_FALSE(allocator.IsBlockUsed(4));
  EXPECT_TRUE(allocator.IsBlockUsed(16));
  EXPECT_TRUE(allocator.IsBlockUsed(-1));
  // Automatic ids step over a taken one.
  int five = 5;
  allocator.alloc(1, five, false);
  int id = -1;
  allocator.alloc(1, id, false);
  EXPECT_EQ(id, 6);
}

TEST(MemoryAllocatorSettingsTest, BlockIdsRunOutAtTheConfiguredTableEnd) {
  // A 1 MiB region with an 8-entry table leaves room for ids 5, 6 and 7 only; the fourth automatic
  // request aborts.
  ChildResult r = RunInChild([] {
    CScopedConfig config("MemorySize=1\nMaxBlockCount=8\n");
    CNormalMemoryAllocator allocator;
    allocator.init(false);
    for (int i = 0; i < 3; i++) {
      int id = -1;
      allocator.alloc(1, id, false);
      printf("%d,", id);
    }
    // Flushed so the printed ids reach the parent before the abort ends the child.
    fflush(stdout);
    int id = -1;
    allocator.alloc(1, id, false);
  });
  ExpectStop(r, "5,6,7," + RuntimeStop("Insufficient meomry space controled by allocator(block "
                                       "count overflow)",
                                       "(block count overflow)\");"));
}

TEST(MemoryAllocatorSettingsTest, SizesComeFromTheConfigurationWhenAboveZero) {
  struct Case {
    const char* lines;
    uint64_t bytes;
    uint32_t blocks;
  };
  // MemorySize is read in MiB (2 << 20 bytes for 2). Zero, negative and non-numeric values keep
  // the defaults of 4 GiB and 131072 blocks, and 8192 MiB gives 8 GiB.
  const Case cases[] = {
      {"MemorySize=2\nMaxBlockCount=8\n", 2 << 20, 8},
      {"MemorySize=0\nMaxBlockCount=0\n", 4294967296ULL, 131072},
      {"MemorySize=-3\nMaxBlockCount=-1\n", 4294967296ULL, 131072},
      {"MemorySize=abc\n", 4294967296ULL, 131072},
      {"MemorySize=8192\n", 8192ULL << 20, 131072},
      // Far too large: held at the largest size (and refused on init), not wrapped.
      {"MemorySize=99999999999999999\n", UINT64_MAX, 131072},
      {"MaxBlockCount=99999999999\n", 4294967296ULL, UINT32_MAX},
  };
  for (const Case& c : cases) {
    CScopedConfig config(c.lines);
    // Spoils both globals first, so only the constructor below can have set the expected values.
    SetRegionSettings(1, 1);
    CNormalMemoryAllocator allocator;
    EXPECT_EQ(dwMemorySize, c.bytes) << c.lines;
    EXPECT_EQ(maxBlockCount, c.blocks) << c.lines;
  }
}

TEST(MemoryAllocatorSettingsTest, MonitorsFollowTheNewestAllocator) {
  CScopedConfig config("MemorySize=4\nMaxBlockCount=64\n");
  CNormalMemoryAllocator allocator;
  allocator.init(false);
  int id = -1;
  // 1.5 MiB out of the 4 MiB region, taking id 5.
  allocator.alloc(3 << 19, id, false);  // 1.5 MiB
  CCaptureProbeLogger probes;
  pMemoryIndex->report(&probes);
  pBlockCountIndex->report(&probes);
  // The expected values match 1 whole MiB used of 4 (25.00%) and 5 of 64 blocks (5 / 64 = 7.8125%,
  // shown as 7.81%).
  EXPECT_EQ(probes.ValuesOf("MemoryDatabase"), std::vector<std::string>{"1"});
  EXPECT_EQ(probes.ValuesOf("MemoryDatabaseUsage"), std::vector<std::string>{"25.00%"});
  EXPECT_EQ(probes.ValuesOf("MDBBlock"), std::vector<std::string>{"5"});
  EXPECT_EQ(probes.ValuesOf("MDBBlockUsage"), std::vector<std::string>{"7.81%"});
}

TEST_F(MemoryAllocatorTest, BlockPastTheRegionEndStops) {
  const std::string stop =
      RuntimeStop("Insufficient meomry space controled by allocator", "controled by allocator\");");
  for (int requested : {-1, 2}) {
    std::vector<char>& buffer = m_buffer;
    ChildResult r = RunInChild([&] {
      CBufferAllocator allocator(buffer, kBlocks);
      allocator.init(false);
      // 4096 - 152 = 3944 bytes lie between the table end and the region end.
      int room = static_cast<int>(buffer.size() - kTableEnd);
      int id = -1;
      // Ending exactly at the region end is allowed.
      char* block = allocator.alloc(room - 1, id, false);
      int other = 8;
      // Id 8 takes the single remaining byte, so its block ends exactly at the region end.
      char* last = allocator.alloc(1, other, false);
      printf("%d,", last == block + room - 1);
      fflush(stdout);
      int next = requested;
      // One byte more must abort, both for an automatic id (-1) and for the explicit free id 2.
      allocator.alloc(1, next, false);
    });
    ExpectStop(r, "1," + stop, std::to_string(requested));
  }
}

TEST_F(MemoryAllocatorTest, ReusedRegionKeepsItsBlocksHintAndFreeAddress) {
  CBufferAllocator first(m_buffer, kBlocks);
  first.init(false);
  // a gets automatic id 5 and b takes 9 explicitly, so the hint stays at 5.
  int a = -1, b = 9;
  char* blockA = first.alloc(30, a, false);
  char* blockB = first.alloc(40, b, false);

  CBufferAllocator second(m_buffer, kBlocks);
  // init(true) takes over the blocks that first left in the region instead of resetting it.
  second.init(true);
  int ids[] = {a, b};
  // Size 0 with reuse set only looks the ids up, so they return the blocks that first handed out.
  EXPECT_EQ(second.alloc(0, ids[0], true), blockA);
  EXPECT_EQ(second.alloc(0, ids[1], true), blockB);
  EXPECT_EQ(second.GetEmptyAddress(), blockB + 40);
  int next = -1;
  EXPECT_EQ(second.alloc(1, next, false), blockB + 40);
  // The hint read back from the region is 5, which is taken, so the next automatic id is 6; b's 9
  // does not move it.
  EXPECT_EQ(next, 6);
}

TEST_F(MemoryAllocatorTest, ReuseRefusesARegionThatPointsOutsideItself) {
  struct Case {
    const char* name;
    size_t offset;  // of the planted word
    bool plantOutside;
  };
  // Byte 0 gets an address one byte into the buffer instead of the buffer start. The free address
  // (16) and id 7's entry (24 + 56 = 80) get an address one byte past the buffer end.
  const Case cases[] = {
      {"validity mark", 0, false},
      {"free address", 16, true},
      {"table entry", 24 + 8 * 7, true},
  };
  const std::string stop = RuntimeStop("Invalid Memory Reuse!", "\"Invalid Memory Reuse!\"");
  for (const Case& c : cases) {
    std::vector<char>& buffer = m_buffer;
    ChildResult r = RunInChild([&] {
      CBufferAllocator first(buffer, kBlocks);
      first.init(false);
      int id = -1;
      first.alloc(8, id, false);
      // The mark is spoilt by one byte; the pointers are sent just outside.
      char* planted = c.plantOutside ? buffer.data() + buffer.size() + 1 : buffer.data() + 1;
      memcpy(buffer.data() + c.offset, &planted, sizeof planted);
      CBufferAllocator second(buffer, kBlocks);
      // Must abort before printing, so "taken over" never shows up in the expected output.
      second.init(true);
      printf("taken over");
    });
    ExpectStop(r, stop, c.name);
  }
}

TEST(NormalMemoryAllocatorTest, HeapRegionGivesBlocksAndCannotBeReused) {
  // A 64 KiB heap region with a 32-entry table.
  auto allocator = NewSmallRegion(1 << 16, 32);
  int id = -1;
  char* block = allocator->alloc(1000, id, false);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(id, 5);
  // Writing all 1000 bytes makes the block's whole range live memory.
  memset(block, 0x5a, 1000);
  EXPECT_TRUE(allocator->isValid());

  ChildResult r = RunInChild([] {
    CNormalMemoryAllocator again;
    // A heap region has nothing left to take over, so init(true) is a DesignError stop.
    again.init(true);
  });
  ExpectStop(r, StopText("DesignError", "Normal memory can not reuse",
                         "src/datastruct/NormalMemoryAllocator.cpp", "\"Normal memory can not"));
}

TEST(NormalMemoryAllocatorTest, RegionTooSmallForItsBlockTableStops) {
  ChildResult r = RunInChild([] {
    CNormalMemoryAllocator allocator;
    // 24 + 800 - 1 = 823 bytes, one short of the header plus a 100-entry table. It is set after
    // construction because the constructor resets the settings.
    SetRegionSettings(24 + 8 * 100 - 1, 100);
    allocator.init(false);
  });
  ExpectStop(r, RuntimeStop("Not Enough Memory!", "\"Not Enough Memory!\""));
}

TEST(NormalMemoryAllocatorTest, ConstructionRestoresTheDefaultSettings) {
  // Dummy values, so the assertions only pass if the constructor writes the defaults back.
  SetRegionSettings(1, 1);
  CNormalMemoryAllocator allocator;
  EXPECT_EQ(dwMemorySize, 4294967296ULL);
  EXPECT_EQ(maxBlockCount, 131072u);
}

}  // namespace
