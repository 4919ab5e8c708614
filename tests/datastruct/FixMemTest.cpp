/*
 * Tests CFixMem, a pool of fixed-size units carved in blocks from an allocator's region. The first
 * block has a 40-byte header that begins with unit size, units per block and rounded unit size,
 * followed by a most-significant-bit-first bitmap of used units and then the units. Each unit's id
 * is its block number times the units per block plus its place; getObject, GetBlockID and the
 * getFirst/getNext iteration work by id. Freed units go on a last-in-first-out list. A pool can be
 * reopened over the same memory by its block id. Misuse ends in a design stop, so those cases run
 * in a child process.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TestRegions.h"
#include "datastruct/FixMem.h"
#include "support/CaptureLogger.h"
#include "support/ChildProcess.h"
#include "support/SourceLine.h"

namespace {

const char kSource[] = "src/datastruct/FixMem.cpp";

std::string DesignStop(const std::string& message) {
  return StopText("DesignError", message, kSource, "QDXC_DESIGN_ERROR(\"" + message + "\")");
}

// Gives a char pointer so tests can do byte arithmetic on units.
char* Unit(void* p) { return static_cast<char*>(p); }

TEST(FixMemTest, GeometryFollowsTheUnitAndBitmapRounding) {
  struct Case {
    int unitSize;
    int maxUnit;
    int minUnit;
    int rounded;
    int units;
    int bitmap;
  };
  // The rounded size is the unit size rounded up to 8 (12 to 16, 1 to 8, 9 to 16). The bitmap has
  // one bit per unit, rounded up to 8 bytes (129 bits, 17 bytes, 24). Units per block are the
  // larger of maxUnit and minUnit (3 and 10 give 10).
  const Case cases[] = {
      {12, 4, 1, 16, 4, 8}, {8, 4, 1, 8, 4, 8},    {1, 4, 1, 8, 4, 8},   {9, 100, 1, 16, 100, 16},
      {8, 64, 1, 8, 64, 8}, {8, 65, 1, 8, 65, 16}, {8, 3, 10, 8, 10, 8}, {40, 129, 1, 40, 129, 24},
  };
  for (const Case& c : cases) {
    auto region = NewSmallRegion();
    // Sizes are measured from the region's empty address taken before the pool is built.
    char* expectedStart = region->GetEmptyAddress();
    CFixMem pool(c.unitSize, c.maxUnit, region.get(), false, -1, 0, c.minUnit);
    std::string label = std::to_string(c.unitSize) + "/" + std::to_string(c.maxUnit);
    // First block: 40-byte header, bitmap, units.
    EXPECT_EQ(region->GetEmptyAddress() - expectedStart, 40 + c.bitmap + c.rounded * c.units)
        << label;
    EXPECT_EQ(Unit(pool.getStartAddress()), expectedStart + 40 + c.bitmap) << label;
    // The first three ints of the header hold unit size, units per block and rounded size.
    int header[3];
    memcpy(header, expectedStart, sizeof header);
    EXPECT_EQ(header[0], c.unitSize) << label;
    EXPECT_EQ(header[1], c.units) << label;
    EXPECT_EQ(header[2], c.rounded) << label;
    char* a = Unit(pool.alloc());
    char* b = Unit(pool.alloc());
    // Consecutive allocations from a fresh block are one rounded unit apart.
    EXPECT_EQ(b - a, c.rounded) << label;
  }
}

TEST(FixMemTest, AllocatesInAddressOrderAndGrowsByBlocks) {
  auto region = NewSmallRegion();
  // 12-byte units round to 16, four per block.
  CFixMem pool(12, 4, region.get(), false, -1, 0, 1);
  EXPECT_EQ(pool.getMemoryBlockID(), 5);
  std::vector<char*> units;
  for (int i = 0; i < 4; i++) {
    units.push_back(Unit(pool.alloc()));
    EXPECT_EQ(units[i], Unit(pool.getStartAddress()) + 16 * i);
    EXPECT_EQ(pool.GetBlockID(units[i]), i);
  }
  // The first block is full, so the fifth alloc takes a new block at the region's current empty
  // address.
  char* blockStart = region->GetEmptyAddress();
  char* fifth = Unit(pool.alloc());
  // Block 1: its first unit's address, next block, 8-byte bitmap, units.
  EXPECT_EQ(fifth, blockStart + 16 + 8);
  char* firstWord;
  memcpy(&firstWord, blockStart, sizeof firstWord);
  EXPECT_EQ(firstWord, fifth);
  EXPECT_EQ(pool.GetBlockID(fifth), 4);
  EXPECT_EQ(pool.GetReuseID(), 6);
  EXPECT_EQ(pool.getMemoryBlockID(), 5);
  EXPECT_EQ(pool.getCount(), 5);
  EXPECT_EQ(*pool.GetCountPtr(), 5);
  EXPECT_EQ(pool.getObject(4), fifth);
  // Id 5 lies in the second block but was never allocated, so getObject gives null.
  EXPECT_EQ(pool.getObject(5), nullptr);
  // An address inside a unit maps to that unit's id: fifth + 20 lies in the 16 bytes starting at
  // fifth + 16.
  EXPECT_EQ(pool.GetBlockID(fifth + 20), 5);
  // checkAddress accepts only a unit's start: fifth + 8 is mid-unit, and fifth + 64 is just past
  // the block's four 16-byte units.
  EXPECT_TRUE(pool.checkAddress(fifth + 16));
  EXPECT_FALSE(pool.checkAddress(fifth + 8));
  EXPECT_FALSE(pool.checkAddress(fifth + 64));
}

TEST(FixMemTest, BitmapIsMostSignificantBitFirst) {
  auto region = NewSmallRegion();
  char* header = region->GetEmptyAddress();
  // 12 bits need 2 bytes, rounded up to an 8-byte bitmap right after the 40-byte header.
  CFixMem pool(8, 12, region.get(), false, -1, 0, 1);
  unsigned char* bitmap = reinterpret_cast<unsigned char*>(header + 40);
  for (int i = 0; i < 10; i++) {
    pool.alloc();
  }
  // Bit 7 of byte 0 is unit 0, so freeing unit 1 clears bit 6, giving 1011 1111.
  pool.free(pool.getObject(1));
  EXPECT_EQ(bitmap[0], 0xBF);  // units 0 and 2..7
  EXPECT_EQ(bitmap[1], 0xC0);  // units 8 and 9
  EXPECT_TRUE(pool.GetBlockUsedState(9));
  // Unit 10 was never allocated, so its bit is clear.
  EXPECT_FALSE(pool.GetBlockUsedState(10));
}

TEST(FixMemTest, FreedUnitsAreReusedLastInFirstOut) {
  auto region = NewSmallRegion();
  CFixMem pool(12, 4, region.get(), false, -1, 0, 1);
  std::vector<void*> units;
  for (int i = 0; i < 4; i++) {
    units.push_back(pool.alloc());
  }
  pool.free(units[2]);
  pool.free(units[1]);
  EXPECT_EQ(pool.getCount(), 2);
  // Units freed in the order 2 then 1 come back as 1 then 2.
  EXPECT_EQ(pool.alloc(), units[1]);
  EXPECT_EQ(pool.alloc(), units[2]);
  // The free list was empty again: a new block.
  EXPECT_EQ(pool.GetBlockID(pool.alloc()), 4);
}

TEST(FixMemTest, FreeAllChainsEveryBlockInAddressOrder) {
  auto region = NewSmallRegion();
  // Two 8-byte units per block, so four allocations fill two blocks.
  CFixMem pool(8, 2, region.get(), false, -1, 0, 1);
  std::vector<void*> first;
  for (int i = 0; i < 4; i++) {
    first.push_back(pool.alloc());
  }
  pool.free(first[0]);
  // freeAll relinks every unit in address order, so the unit freed earlier does not come back
  // first. Once both blocks are used again, a new block starts at id 4.
  pool.freeAll();
  EXPECT_EQ(pool.getCount(), 0);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(pool.alloc(), first[i]) << i;
  }
  EXPECT_EQ(pool.GetBlockID(pool.alloc()), 4);
}

TEST(FixMemTest, IterationVisitsUnitsInUseInIdOrder) {
  auto region = NewSmallRegion();
  CFixMem pool(8, 4, region.get(), false, -1, 0, 1);
  std::vector<void*> units;
  for (int i = 0; i < 6; i++) {
    units.push_back(pool.alloc());
  }
  for (int id : {1, 3, 4}) {
    pool.free(units[id]);
  }
  EXPECT_EQ(pool.getNext(), nullptr);  // no iteration under way
  std::vector<void*> seen;
  // getNext continues after the last id handed out and skips the freed ids 1, 3 and 4.
  for (void* unit = pool.getFirst(); unit != nullptr; unit = pool.getNext()) {
    seen.push_back(unit);
  }
  std::vector<void*> expected = {units[0], units[2], units[5]};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(pool.getNext(), nullptr);
  // After the end, getFirst starts again from id 0; endGet then ends the iteration, so getNext
  // gives null.
  EXPECT_EQ(pool.getFirst(), units[0]);
  pool.endGet();
  EXPECT_EQ(pool.getNext(), nullptr);
}

TEST(FixMemTest, IterationSeesChangesAccordingToTheirIds) {
  auto region = NewSmallRegion();
  CFixMem pool(8, 2, region.get(), false, -1, 0, 1);
  std::vector<void*> units;
  for (int i = 0; i < 4; i++) {
    units.push_back(pool.alloc());
  }
  pool.free(units[1]);
  pool.free(units[0]);
  // Ids 0 and 1 are free, so the cursor starts at id 2.
  std::vector<void*> seen = {pool.getFirst()};
  EXPECT_EQ(seen[0], units[2]);
  // Behind the cursor: not seen. Ahead of it: freed units are skipped and
  // units beyond the old bound (id 4, a new block) are seen.
  pool.alloc();
  pool.alloc();
  void* added = pool.alloc();
  pool.free(units[3]);
  for (void* unit = pool.getNext(); unit != nullptr; unit = pool.getNext()) {
    seen.push_back(unit);
  }
  std::vector<void*> expected = {units[2], added};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(pool.GetBlockID(added), 4);
}

TEST(FixMemTest, FreeOfARangeFreesConsecutiveIds) {
  auto region = NewSmallRegion();
  CFixMem pool(8, 4, region.get(), false, -1, 0, 1);
  std::vector<void*> units;
  for (int i = 0; i < 6; i++) {
    units.push_back(pool.alloc());
  }
  // A count frees that many consecutive ids from the given unit: 2, 3 and 4.
  pool.free(units[2], 3);
  EXPECT_EQ(pool.getCount(), 3);
  EXPECT_EQ(pool.getObject(2), nullptr);
  EXPECT_EQ(pool.getObject(4), nullptr);
  EXPECT_EQ(pool.getObject(5), units[5]);
  // Neither a null start with a count nor a count of 0 changes the count.
  pool.free(nullptr, 2);
  pool.free(units[0], 0);
  EXPECT_EQ(pool.getCount(), 3);
}

TEST(FixMemTest, ReusedPoolIsTakenOverWithItsUnitsAndFreeList) {
  std::vector<char> buffer(1 << 16);
  // Both allocators work over one buffer; the second, initialised for reuse, sees what the first
  // built.
  CBufferAllocator first(buffer, 32);
  first.init(false);
  CFixMem pool(8, 2, &first, false, -1, 0, 1);
  std::vector<void*> units;
  for (int i = 0; i < 5; i++) {
    units.push_back(pool.alloc());
  }
  pool.free(units[3]);
  // This block id is how the second pool finds the first pool's memory.
  int reuseId = pool.getMemoryBlockID();

  CBufferAllocator second(buffer, 32);
  second.init(true);
  CFixMem again(8, 2, &second, true, reuseId, 0, 1);
  // Five units were allocated and id 3 was freed, so four remain in use.
  EXPECT_EQ(again.getCount(), 4);
  std::vector<void*> seen;
  for (void* unit = again.getFirst(); unit != nullptr; unit = again.getNext()) {
    seen.push_back(unit);
  }
  std::vector<void*> expected = {units[0], units[1], units[2], units[4]};
  EXPECT_EQ(seen, expected);
  // The free list survives, so id 3 comes back first. Ids 0 to 5 fill three blocks of two, so the
  // next alloc takes the unused id 5 and the one after opens a block at id 6.
  EXPECT_EQ(again.alloc(), units[3]);
  EXPECT_EQ(again.GetBlockID(again.alloc()), 5);
  EXPECT_EQ(again.GetBlockID(again.alloc()), 6);
}

TEST(FixMemTest, ReadOnlyPoolServesLookupsOnly) {
  std::vector<char> buffer(1 << 16);
  CBufferAllocator writer(buffer, 32);
  writer.init(false);
  CFixMem pool(8, 4, &writer, false, -1, 0, 1);
  void* unit = pool.alloc();
  // updateObject is allowed on the writing pool.
  pool.updateObject(unit);
  // The reader attaches to the writer's block by id, with the sixth argument 1, and can still look
  // units up.
  CFixMem reader(8, 4, &writer, true, pool.getMemoryBlockID(), 1, 1);
  EXPECT_EQ(reader.getObject(0), unit);
  struct Case {
    const char* message;
    void (*call)(CFixMem&, void*);
  };
  const Case cases[] = {
      {"m_readOnly fix memory can not alloc", [](CFixMem& p, void*) { p.alloc(); }},
      {"m_readOnly fix memory can not free", [](CFixMem& p, void* u) { p.free(u); }},
      {"m_readOnly fix memory can not update", [](CFixMem& p, void* u) { p.updateObject(u); }},
  };
  for (const Case& c : cases) {
    // Each forbidden call gets its own child because its stop ends the process.
    ChildResult r = RunInChild([&] { c.call(reader, unit); });
    EXPECT_TRUE(r.signaled) << c.message;
    EXPECT_EQ(r.out, DesignStop(c.message));
  }
}

TEST(FixMemTest, BrokenCallsAreDesignStops) {
  struct Case {
    const char* name;
    const char* message;
    void (*call)(CFixMem&);
  };
  const Case cases[] = {
      {"double free", "Incorrect object to be free",
       [](CFixMem& p) {
         void* unit = p.alloc();
         p.free(unit);
         p.free(unit);
       }},
      {"inside a unit", "Incorrect object to be free",
       [](CFixMem& p) { p.free(Unit(p.alloc()) + 8); }},
      {"null", "Incorrect object to be free", [](CFixMem& p) { p.free(nullptr); }},
      {"free range over a free unit", "Incorrect object to be free",
       [](CFixMem& p) { p.free(p.alloc(), 2); }},
      {"negative id", "invalid id in getting CFixMem object", [](CFixMem& p) { p.getObject(-1); }},
      {"id past the blocks", "invalid id in getting CFixMem object",
       [](CFixMem& p) { p.getObject(4); }},
  };
  for (const Case& c : cases) {
    ChildResult r = RunInChild([&] {
      auto region = NewSmallRegion();
      CFixMem pool(16, 4, region.get(), false, -1, 0, 1);
      c.call(pool);
    });
    EXPECT_TRUE(r.signaled) << c.name;
    EXPECT_EQ(r.out, DesignStop(c.message)) << c.name;
  }
}

TEST(FixMemTest, ReuseWithAnotherGeometryOrAMissingBlockStops) {
  struct Case {
    const char* name;
    int unitSize;
    int maxUnit;
    int reuseId;
    const char* message;
  };
  // The first pool has 16-byte units, four per block. Reusing with 24-byte units or five per block
  // stops, and so does an id that names no block.
  const Case cases[] = {
      {"unit size", 24, 4, 5, "Invalid unit size or max unit while reuse normal memory"},
      {"units per block", 16, 5, 5, "Invalid unit size or max unit while reuse normal memory"},
      {"no such block", 16, 4, 9, "CFixMem can not get its memory block"},
  };
  for (const Case& c : cases) {
    ChildResult r = RunInChild([&] {
      std::vector<char> buffer(1 << 16);
      CBufferAllocator first(buffer, 32);
      first.init(false);
      CFixMem pool(16, 4, &first, false, -1, 0, 1);
      CBufferAllocator second(buffer, 32);
      second.init(true);
      CFixMem again(c.unitSize, c.maxUnit, &second, true, c.reuseId, 0, 1);
    });
    EXPECT_TRUE(r.signaled) << c.name;
    EXPECT_EQ(r.out, DesignStop(c.message)) << c.name;
  }
}

TEST(FixMemTest, OutputAndDumpDescribeEveryBlock) {
  auto region = NewSmallRegion();
  // 12-byte units round to 16 with two per block, so three allocs span two blocks.
  CFixMem pool(12, 2, region.get(), false, -1, 0, 1);
  void* a = pool.alloc();
  pool.alloc();
  void* c = pool.alloc();
  CCaptureLogger logger;
  // output writes one line per block, each with the pool's totals and that block's first unit
  // address.
  pool.output(&logger, 0);
  char expected[256];
  snprintf(expected, sizeof expected,
           "\nCFixMem:readWrite:unit_size=12,max_unit=2,alloc_unit=3,address=%p,"
           "\nCFixMem:readWrite:unit_size=12,max_unit=2,alloc_unit=3,address=%p,",
           a, c);
  EXPECT_EQ(logger.Text(), expected);

  char* text = nullptr;
  size_t length = 0;
  // open_memstream collects the dump in a malloc'd buffer, released with free at the end.
  FILE* file = open_memstream(&text, &length);
  pool.dump(file);
  fclose(file);
  // The free list head is id 3, the unit right after c in the second block, and it has no
  // successor.
  void* next = Unit(c) + 16;
  char dump[512];
  snprintf(dump, sizeof dump,
           "CFixMem={ this=%p\n\tUnitSize=12,  maxUnit=2\n\tmyMemory 0 = %p\n\tmyMemory 1 = %p\n"
           "\tpHead=%p,    pHead->pNext=%p,  &(pHead->pNext)=%p\n\tallocCount=3, m_lastId=-2\n}\n",
           static_cast<void*>(&pool), a, c, next, static_cast<void*>(nullptr), next);
  EXPECT_EQ(std::string(text, length), dump);
  free(text);
}

}  // namespace
