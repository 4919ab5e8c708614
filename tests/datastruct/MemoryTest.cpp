/*
 * Checks the piece allocator that cuts pieces back to back out of fixed-size blocks and opens a
 * new block when a piece no longer fits. It also covers copying texts and byte runs into pieces,
 * the abort on impossible lengths, and the global string pool being usable from the start.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "datastruct/Memory.h"
#include "support/CaptureLogger.h"
#include "support/ChildProcess.h"

namespace {

TEST(MemoryTest, PiecesFillABlockBackToBackThenANewOneIsTaken) {
  CMemory memory(16);
  char* first = memory.alloc(10);
  char* second = memory.alloc(6);
  EXPECT_EQ(second, first + 10);
  char* third = memory.alloc(1);
  // 10 + 6 filled the 16-byte block, so this piece comes from a new block, at offset 1 there as
  // the output shows.
  EXPECT_NE(third, second + 6);
  CCaptureLogger logger;
  memory.output(&logger);
  EXPECT_EQ(logger.Text(), "\nCMemory:block_size=16,offset=1");
  EXPECT_NE(memory.alloc(16), nullptr);
}

TEST(MemoryTest, DupCopiesTextsAndBytes) {
  CMemory memory(64);
  const char text[] = "abc";
  char* copy = memory.dup(text);
  EXPECT_STREQ(copy, "abc");
  EXPECT_NE(copy, text);
  char* bytes = memory.dup("xyz", 2);
  EXPECT_EQ(bytes[0], 'x');
  EXPECT_EQ(bytes[1], 'y');
  // "abc" took 4 bytes with its terminator, so the 2-byte copy starts right after it.
  EXPECT_EQ(bytes, copy + 4);
}

TEST(MemoryTest, APieceLargerThanABlockOrNegativeStops) {
  // 17 is one more than the block size; -1 is refused by the same check.
  for (int length : {17, -1}) {
    ChildResult r = RunInChild([&] {
      CMemory memory(16);
      memory.alloc(length);
    });
    EXPECT_TRUE(r.signaled) << length;
    EXPECT_EQ(r.signal, SIGABRT) << length;
    EXPECT_NE(r.out.find("DesignError:too large single memory alloc in line "), std::string::npos)
        << length;
  }
}

TEST(MemoryTest, StringMemoryIsReady) {
  EXPECT_STREQ(stringMemory.dup("kept"), "kept");
  EXPECT_TRUE(stringMemory.isA("CMemory"));
}

}  // namespace
