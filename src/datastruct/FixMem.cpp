/*
 * Hands out fixed-size units from blocks obtained through IMemoryAllocator. Block 0 holds a
 * THeader, a bitmap and the units; each further block holds a TBlockLink, a bitmap and the units.
 * The blocks are chained through the header's nextBlock. Free units form a list threaded through
 * their first word and headed by pHead, while the bitmap marks units in use. myMemory keeps each
 * block's first-unit address, and ids are block * maxUnit + index. Taking over an existing block
 * rebuilds myMemory from that chain. getFirst and getNext scan the ids below m_idBound.
 */
#include "datastruct/FixMem.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "datastruct/MemoryAllocator.h"
#include "utility/Logger.h"
#include "utility/Stop.h"

// The start of block 0; further blocks begin with TBlockLink.
struct CFixMem::THeader {
  // These copies of the pool's parameters are compared when another CFixMem takes over this block.
  int unitSize;
  int maxUnit;
  int roundedSize;
  int allocCount;
  int unused;
  int blockCount;
  char* pHead;      // first free unit, null when none
  char* nextBlock;  // block 1, null when none
};

namespace {

struct TBlockLink {
  char* firstUnit;
  char* nextBlock;
};

// AddBlock sizes blocks with the literal 16, so this assertion keeps the literal and the structure
// in step.
static_assert(sizeof(TBlockLink) == 16, "further block header layout");

// A free unit's first word links to the next free unit.
char*& LinkOf(char* unit) { return *reinterpret_cast<char**>(unit); }

// The size is rounded up to a multiple of 8, at least 8, so a free unit can hold its link. Sizes 1
// and 8 give 8, 9 gives 16, and 20 gives 24.
int RoundedUnitSize(int unitSize) { return ((unitSize - 1) / 8) * 8 + 8; }

// One bit per unit, rounded up to whole groups of 64 units (8 bytes); maxUnit 100 gives 16 bytes.
int BitmapLength(int maxUnit) { return ((maxUnit - 1) / 64) * 8 + 8; }

}  // namespace

// m_lastId starts at -2, meaning no walk is in progress. The block ids set here are replaced once
// the first block is built or taken over.
CFixMem::CFixMem(int unitSize, int maxUnit, IMemoryAllocator* allocator, bool reuse, int reuseId,
                 int readOnly, int minUnit)
    : m_header(nullptr),
      m_lastId(-2),
      m_readOnly(readOnly),
      m_idBound(0),
      m_firstBitmap(nullptr),
      m_bitmapLength(0),
      m_unitSize(unitSize),
      m_maxUnit(std::max(maxUnit, minUnit)),
      m_memoryBlockId(reuseId),
      m_allocator(allocator),
      m_reuseId(reuseId),
      m_roundedSize(0) {
  // A pool without units, or of negative units, would hand out memory that
  // is not its own.
  if (m_unitSize < 1 || m_maxUnit < 1) {
    QDXC_DESIGN_ERROR("Invalid unit size or max unit");
  }
  m_roundedSize = RoundedUnitSize(m_unitSize);
  m_bitmapLength = BitmapLength(m_maxUnit);
  InitialMemoryBlock(0, reuse, reuseId, false);
}

CFixMem::~CFixMem() { checkType("CFixMem", __FILE__, __LINE__); }

bool CFixMem::isA(const char* typeName) const {
  return strcmp(typeName, "CFixMem") == 0 || CBaseObject::isA(typeName);
}

const char* CFixMem::getType() const { return "CFixMem"; }

CFixMem::THeader* CFixMem::Header() const {
  // 40 bytes are six ints (24) plus two pointers (16); BuildFirstBlock uses the same literal.
  static_assert(sizeof(THeader) == 40, "first block header layout");
  return reinterpret_cast<THeader*>(m_header);
}

unsigned char* CFixMem::BitmapOf(int blockIndex) const {
  // In both kinds of block the bitmap lies immediately before the first unit.
  return reinterpret_cast<unsigned char*>(myMemory[static_cast<size_t>(blockIndex)]) -
         m_bitmapLength;
}

int CFixMem::Capacity() const { return static_cast<int>(myMemory.size()) * m_maxUnit; }

char* CFixMem::UnitAt(int id) const {
  // With maxUnit 100 and roundedSize 24, id 250 is in block 2 at byte 50 * 24 = 1200.
  return myMemory[static_cast<size_t>(id / m_maxUnit)] +
         static_cast<long long>(id % m_maxUnit) * m_roundedSize;
}

char* CFixMem::RequestBlock(long long size, int& id, bool reuse) {
  char* block = nullptr;
  // A size beyond int is never requested, so block stays null and the stop below follows.
  if (size <= INT_MAX) {
    block = m_allocator->alloc(static_cast<int>(size), id, reuse);
  }
  // Building needs a free id (or -1), taking over needs a recorded one.
  if (block == nullptr) {
    QDXC_DESIGN_ERROR("CFixMem can not get its memory block");
  }
  return block;
}

void CFixMem::ChainUnits(char* firstUnit, char* next) {
  char* unit = firstUnit;
  // maxUnit - 1 links join neighbouring units; unit is left on the last one, which gets next.
  for (int i = 1; i < m_maxUnit; i++, unit += m_roundedSize) {
    LinkOf(unit) = unit + m_roundedSize;
  }
  LinkOf(unit) = next;
}

void CFixMem::InitialMemoryBlock(int blockIndex, bool reuse, int id, bool keepHead) {
  if (blockIndex == 0) {
    if (reuse) {
      TakeOverFirstBlock(id);
    } else {
      BuildFirstBlock(id);
    }
    return;
  }
  // AddBlock points pHead at the new block. With keepHead, the old head is put back, and the new
  // units are then reachable only through that old list.
  char* previousHead = Header()->pHead;
  AddBlock();
  if (keepHead) {
    Header()->pHead = previousHead;
  }
}

void CFixMem::BuildFirstBlock(int id) {
  // Header, bitmap and units; unit size 20 and maxUnit 100 give 40 + 16 + 2400 = 2456 bytes.
  long long size = 40LL + m_bitmapLength + static_cast<long long>(m_roundedSize) * m_maxUnit;
  m_header = RequestBlock(size, id, false);
  m_reuseId = id;
  m_memoryBlockId = id;
  m_firstBitmap = reinterpret_cast<unsigned char*>(m_header + sizeof(THeader));
  memset(m_firstBitmap, 0, static_cast<size_t>(m_bitmapLength));
  char* firstUnit = m_header + sizeof(THeader) + m_bitmapLength;
  myMemory.push_back(firstUnit);
  THeader* header = Header();
  header->unitSize = m_unitSize;
  header->maxUnit = m_maxUnit;
  header->roundedSize = m_roundedSize;
  header->allocCount = 0;
  header->unused = 0;
  header->blockCount = 1;
  header->pHead = firstUnit;
  header->nextBlock = nullptr;
  // The whole block becomes the free list, in address order.
  ChainUnits(firstUnit, nullptr);
  // No unit is in use, so iteration has nothing to scan.
  m_idBound = 0;
}

void CFixMem::TakeOverFirstBlock(int id) {
  m_header = RequestBlock(0, id, true);
  m_reuseId = id;
  m_memoryBlockId = id;
  THeader* header = Header();
  // Checked before any address of the old pool is followed.
  if (header->unitSize != m_unitSize || header->roundedSize != m_roundedSize ||
      header->maxUnit != m_maxUnit) {
    QDXC_DESIGN_ERROR("Invalid unit size or max unit while reuse normal memory");
  }
  m_firstBitmap = reinterpret_cast<unsigned char*>(m_header + sizeof(THeader));
  // The first-unit position comes from this object's bitmap length, which matches the old pool
  // only because maxUnit was checked above.
  myMemory.push_back(m_header + sizeof(THeader) + m_bitmapLength);
  // The further blocks are found through the addresses stored in the chain.
  for (char* block = header->nextBlock; block != nullptr;
       block = reinterpret_cast<TBlockLink*>(block)->nextBlock) {
    myMemory.push_back(reinterpret_cast<TBlockLink*>(block)->firstUnit);
  }
  // Which units the old pool used is in the bitmaps; iteration looks at all.
  m_idBound = Capacity();
}

void CFixMem::AddBlock() {
  long long size = 16LL + m_bitmapLength + static_cast<long long>(m_roundedSize) * m_maxUnit;
  int id = -1;
  char* block = RequestBlock(size, id, false);
  // m_reuseId takes the id of the newest block.
  m_reuseId = id;
  memset(block + sizeof(TBlockLink), 0, static_cast<size_t>(m_bitmapLength));
  char* firstUnit = block + sizeof(TBlockLink) + m_bitmapLength;
  TBlockLink* link = reinterpret_cast<TBlockLink*>(block);
  link->firstUnit = firstUnit;
  link->nextBlock = nullptr;
  // The chain's tail: the header's link while block 0 is alone.
  char** tail = &Header()->nextBlock;
  while (*tail != nullptr) {
    tail = &reinterpret_cast<TBlockLink*>(*tail)->nextBlock;
  }
  *tail = block;
  myMemory.push_back(firstUnit);
  Header()->blockCount++;
  ChainUnits(firstUnit, nullptr);
  // alloc reaches here only with an empty free list, so setting pHead drops no free units.
  Header()->pHead = firstUnit;
}

void* CFixMem::alloc() {
  if (m_readOnly) {
    QDXC_DESIGN_ERROR("m_readOnly fix memory can not alloc");
  }
  if (Header()->pHead == nullptr) {
    // blockCount is the index of the block about to be added, which is never 0 here, so the branch
    // that adds a block runs.
    InitialMemoryBlock(Header()->blockCount, false, -1, false);
  }
  char* unit = Header()->pHead;
  Header()->pHead = LinkOf(unit);
  IncreaseUseCount(unit);
  // Setting the bit also raises m_idBound when needed, so iteration reaches this unit.
  SetBlockUsedState(unit, true);
  return unit;
}

void CFixMem::free(const void* unit) {
  if (m_readOnly) {
    QDXC_DESIGN_ERROR("m_readOnly fix memory can not free");
  }
  // The address must lie on a unit boundary inside a block and be marked in use, so a second free
  // of the same unit stops.
  if (unit == nullptr || !checkAddress(unit) || !GetBlockUsedState(unit)) {
    QDXC_DESIGN_ERROR("Incorrect object to be free");
  }
  char* freed = const_cast<char*>(static_cast<const char*>(unit));
  // The unit is pushed at the front, so the most recently freed unit is handed out first.
  LinkOf(freed) = Header()->pHead;
  Header()->pHead = freed;
  DecreaseUseCount(unit);
  SetBlockUsedState(unit, false);
}

void CFixMem::free(const void* first, int count) {
  if (first == nullptr || count < 1) {
    return;
  }
  int id = GetBlockID(first);
  for (int i = 0; i < count; i++) {
    // Ids run on across blocks: with maxUnit 100, first id 98 and count 4 cover 98, 99, 100 and
    // 101. A unit in the range that is not in use makes getObject return null, and free stops on
    // it.
    free(getObject(id + i));
  }
}

void CFixMem::freeAll() {
  for (size_t block = 0; block < myMemory.size(); block++) {
    memset(BitmapOf(static_cast<int>(block)), 0, static_cast<size_t>(m_bitmapLength));
    char* next = block + 1 < myMemory.size() ? myMemory[block + 1] : nullptr;
    // Each block's last unit links to the next block's first unit, so all units form one list in
    // myMemory order.
    ChainUnits(myMemory[block], next);
  }
  Header()->allocCount = 0;
  Header()->pHead = myMemory[0];
}

int CFixMem::getCount() { return Header()->allocCount; }

// The count lives in the block's header, so the pointer shows the count of whoever uses that
// block.
int* CFixMem::GetCountPtr() { return &Header()->allocCount; }

void* CFixMem::getFirst() {
  // Starting at -1 makes getNext test id 0 first.
  m_lastId = -1;
  return getNext();
}

void* CFixMem::getNext() {
  // After the end, getNext keeps returning null until getFirst starts a new walk.
  if (m_lastId == -2) {
    return nullptr;
  }
  // Ids at or above m_idBound have never been marked in use since the bound was last reset.
  while (++m_lastId < m_idBound) {
    void* unit = getObject(m_lastId);
    if (unit != nullptr) {
      return unit;
    }
  }
  m_lastId = -2;
  return nullptr;
}

void CFixMem::endGet() { m_lastId = -2; }

void* CFixMem::getObject(int id) {
  if (id < 0 || id >= Capacity()) {
    QDXC_DESIGN_ERROR("invalid id in getting CFixMem object");
  }
  // An id within capacity that is free gives null rather than its address.
  return GetBlockUsedState(id) ? UnitAt(id) : nullptr;
}

void CFixMem::updateObject(const void*) {
  if (m_readOnly) {
    QDXC_DESIGN_ERROR("m_readOnly fix memory can not update");
  }
}

// This is the first unit of block 0, not the header in front of it.
void* CFixMem::getStartAddress() { return myMemory[0]; }

int CFixMem::getMemoryBlockID() { return m_memoryBlockId; }

int CFixMem::getIDByAddress(const void* p) const {
  const char* address = static_cast<const char*>(p);
  auto after = std::upper_bound(myMemory.begin(), myMemory.end(), address,
                                [](const char* a, const char* first) { return a < first; });
  // upper_bound finds the first block whose first unit lies above the address; the block before it
  // is the candidate. An address below every block gives 0, and checkAddress then rejects it as
  // lying before the first unit.
  return after == myMemory.begin() ? 0 : static_cast<int>(after - myMemory.begin()) - 1;
}

int CFixMem::GetBlockID(const void* p) {
  int block = getIDByAddress(p);
  long long offset = static_cast<const char*>(p) - myMemory[static_cast<size_t>(block)];
  // At offset 1200 in block 2, with roundedSize 24 and maxUnit 100, the id is 2 * 100 + 50 = 250.
  return block * m_maxUnit + static_cast<int>(offset / m_roundedSize);
}

bool CFixMem::checkAddress(const void* p) {
  const char* address = static_cast<const char*>(p);
  const char* firstUnit = myMemory[static_cast<size_t>(getIDByAddress(p))];
  if (address < firstUnit) {
    return false;
  }
  long long offset = address - firstUnit;
  // An address between units, or past the block's last unit, is rejected.
  return offset % m_roundedSize == 0 && offset / m_roundedSize < m_maxUnit;
}

bool CFixMem::GetBlockUsedState(int id) {
  const unsigned char* bitmap = BitmapOf(id / m_maxUnit);
  int j = id % m_maxUnit;
  // Bits run from the high bit down: unit j is in byte j / 8 under mask 0x80 >> j % 8, so j = 10
  // is byte 1, mask 0x20.
  return (bitmap[j / 8] >> (7 - j % 8) & 1) != 0;
}

bool CFixMem::GetBlockUsedState(const void* p) { return GetBlockUsedState(GetBlockID(p)); }

void CFixMem::SetBlockUsedState(int id, bool used) {
  unsigned char* bitmap = BitmapOf(id / m_maxUnit);
  int j = id % m_maxUnit;
  unsigned char bit = static_cast<unsigned char>(0x80 >> (j % 8));
  if (used) {
    bitmap[j / 8] |= bit;
    if (id >= m_idBound) {
      m_idBound = id + 1;
    }
  } else {
    // Clearing a bit never lowers m_idBound; only DecreaseUseCount resets it.
    bitmap[j / 8] &= static_cast<unsigned char>(~bit);
  }
}

void CFixMem::SetBlockUsedState(const void* p, bool used) {
  SetBlockUsedState(GetBlockID(p), used);
}

void CFixMem::IncreaseUseCount(const void*) { Header()->allocCount++; }

void CFixMem::DecreaseUseCount(const void*) {
  if (--Header()->allocCount == 0) {
    // With no unit in use, iteration needs to scan nothing.
    m_idBound = 0;
  }
}

void CFixMem::output(CLogger* logger, int indent) {
  checkType("CFixMem", __FILE__, __LINE__);
  for (char* firstUnit : myMemory) {
    // One line per block; the counts come from the shared header and repeat on each line.
    logger->output(indent, 0, "CFixMem:%s:unit_size=%d,max_unit=%d,alloc_unit=%d,address=%p,",
                   m_readOnly ? "m_readOnly" : "readWrite", Header()->unitSize, Header()->maxUnit,
                   Header()->allocCount, static_cast<void*>(firstUnit));
  }
}

void CFixMem::dump(FILE* file) {
  fprintf(file, "CFixMem={ this=%p\n", static_cast<void*>(this));
  fprintf(file, "\tUnitSize=%d,  maxUnit=%d\n", m_unitSize, m_maxUnit);
  for (size_t i = 0; i < myMemory.size(); i++) {
    fprintf(file, "\tmyMemory %d = %p\n", static_cast<int>(i), static_cast<void*>(myMemory[i]));
  }
  char* head = Header()->pHead;
  // The head's link is read only when there is a head.
  char* next = head != nullptr ? LinkOf(head) : nullptr;
  fprintf(file, "\tpHead=%p,    pHead->pNext=%p,  &(pHead->pNext)=%p\n", static_cast<void*>(head),
          static_cast<void*>(next), static_cast<void*>(head));
  fprintf(file, "\tallocCount=%d, m_lastId=%d\n", Header()->allocCount, m_lastId);
  fprintf(file, "}\n");
}
