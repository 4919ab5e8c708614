#include "datastruct/MemoryAllocator.h"

#include <cstdlib>
#include <cstring>

#include "datastruct/Config.h"
#include "utility/MonitorIndexKinds.h"
#include "utility/Stop.h"

uint64_t dwMemorySize = 4294967296ULL;
uint32_t maxBlockCount = 131072;
CIntUsageMonitorIndex* pMemoryIndex = nullptr;
CIntUsageMonitorIndex* pBlockCountIndex = nullptr;

namespace {

const uint64_t kDefaultMemorySize = 4294967296ULL;
const uint32_t kDefaultMaxBlockCount = 131072;
const int kFirstAutomaticId = 5;
const uint64_t kMebibyte = 1048576;
const int kMonitorPeriod = 20;

// The decimal value of a setting of the process configuration; 0 when there
// is no configuration or no such setting.
long long SettingOf(const char* name) {
  if (currentConfig == nullptr) {
    return 0;
  }
  return strtoll(currentConfig->getConfig(name, nullptr), nullptr, 10);
}

// Settings that do not fit are held at the largest value rather than
// wrapped: a region that large is then refused, never quietly small.
void ReadSettings() {
  dwMemorySize = kDefaultMemorySize;
  maxBlockCount = kDefaultMaxBlockCount;
  long long mebibytes = SettingOf("MemorySize");
  if (mebibytes > 0) {
    uint64_t limit = UINT64_MAX / kMebibyte;
    dwMemorySize = static_cast<uint64_t>(mebibytes) > limit
                       ? UINT64_MAX
                       : static_cast<uint64_t>(mebibytes) * kMebibyte;
  }
  long long blocks = SettingOf("MaxBlockCount");
  if (blocks > 0) {
    maxBlockCount = blocks > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(blocks);
  }
}

int ClampToInt(uint64_t value) { return value > INT32_MAX ? INT32_MAX : static_cast<int>(value); }

// The fixed part of a region's header; the block table follows it.
struct TRegionHeader {
  char* self;  // the region's address at initialisation
  uint32_t one;
  int32_t nextId;
  char* freeAddress;
};
static_assert(sizeof(TRegionHeader) == 24, "region header layout");

TRegionHeader* HeaderOf(char* region) { return reinterpret_cast<TRegionHeader*>(region); }

}  // namespace

IMemoryAllocator::~IMemoryAllocator() = default;

CMemoryAllocator::CMemoryAllocator()
    : m_regionStart(nullptr), m_header(nullptr), m_regionEnd(nullptr) {
  ReadSettings();
  // The newest indexes are the process's; earlier ones stay registered.
  pMemoryIndex = new CIntUsageMonitorIndex("MemoryDatabase", ClampToInt(dwMemorySize / kMebibyte),
                                           kMonitorPeriod);
  pBlockCountIndex =
      new CIntUsageMonitorIndex("MDBBlock", ClampToInt(maxBlockCount), kMonitorPeriod);
}

uint64_t CMemoryAllocator::HeaderSize() {
  return sizeof(TRegionHeader) + sizeof(char*) * static_cast<uint64_t>(maxBlockCount);
}

char** CMemoryAllocator::Table() const {
  return reinterpret_cast<char**>(m_header + sizeof(TRegionHeader));
}

void CMemoryAllocator::init(bool reuse) {
  if (reuse) {
    if (m_regionStart == nullptr) {
      QDXC_RUNTIME_ERROR("Reuse Memory Error!");
    }
    m_header = m_regionStart;
    m_regionEnd = m_regionStart + dwMemorySize;
    if (dwMemorySize < HeaderSize() || !isValid() || !ReusedHeaderPointsInside()) {
      QDXC_RUNTIME_ERROR("Invalid Memory Reuse!");
    }
    return;
  }
  // A region that cannot hold its own block table is no region at all.
  if (m_regionStart == nullptr || dwMemorySize < HeaderSize()) {
    QDXC_RUNTIME_ERROR("Not Enough Memory!");
  }
  m_header = m_regionStart;
  m_regionEnd = m_regionStart + dwMemorySize;
  TRegionHeader* header = HeaderOf(m_header);
  header->self = m_regionStart;
  header->one = 1;
  header->nextId = kFirstAutomaticId;
  header->freeAddress = m_regionStart + HeaderSize();
  memset(Table(), 0, sizeof(char*) * maxBlockCount);
}

bool CMemoryAllocator::ReusedHeaderPointsInside() const {
  // The header holds absolute addresses that this process will follow: each
  // must point into the block area of this very region.
  const char* blocksStart = m_regionStart + HeaderSize();
  auto inside = [&](const char* address) {
    return address >= blocksStart && address <= m_regionEnd;
  };
  if (!inside(HeaderOf(m_header)->freeAddress)) {
    return false;
  }
  char** table = Table();
  for (uint32_t id = 0; id < maxBlockCount; id++) {
    if (table[id] != nullptr && !inside(table[id])) {
      return false;
    }
  }
  return true;
}

bool CMemoryAllocator::isValid() const { return HeaderOf(m_header)->self == m_regionStart; }

int CMemoryAllocator::GetUseCount() const { return HeaderOf(m_header)->nextId; }

void CMemoryAllocator::UpdateUseCount(int hint) { HeaderOf(m_header)->nextId = hint; }

char* CMemoryAllocator::GetEmptyAddress() const { return HeaderOf(m_header)->freeAddress; }

void CMemoryAllocator::UpdateEmptyAddress(char* address) {
  HeaderOf(m_header)->freeAddress = address;
}

bool CMemoryAllocator::IsBlockUsed(int id) const {
  return static_cast<uint32_t>(id) >= maxBlockCount || Table()[id] != nullptr;
}

void CMemoryAllocator::writeLog() {
  pMemoryIndex->setUsed(
      ClampToInt(static_cast<uint64_t>(GetEmptyAddress() - m_regionStart) / kMebibyte));
  pBlockCountIndex->setUsed(GetUseCount());
}

int CMemoryAllocator::NextFreeId() const {
  // The hint names the last id given out; the search steps over it.
  uint32_t id = static_cast<uint32_t>(GetUseCount());
  for (;;) {
    if (id >= maxBlockCount) {
      QDXC_RUNTIME_ERROR("Insufficient meomry space controled by allocator(block count overflow)");
    }
    if (Table()[id] == nullptr) {
      return static_cast<int>(id);
    }
    id++;
  }
}

char* CMemoryAllocator::NewBlock(int size, int id) {
  char* block = GetEmptyAddress();
  if (static_cast<uint64_t>(size) > static_cast<uint64_t>(m_regionEnd - block)) {
    QDXC_RUNTIME_ERROR("Insufficient meomry space controled by allocator");
  }
  UpdateEmptyAddress(block + size);
  Table()[id] = block;
  writeLog();
  return block;
}

char* CMemoryAllocator::alloc(int size, int& id, bool reuse) {
  if (reuse) {
    return static_cast<uint32_t>(id) < maxBlockCount ? Table()[id] : nullptr;
  }
  if (size < 0) {
    return nullptr;
  }
  if (id == -1) {
    id = NextFreeId();
    UpdateUseCount(id);
  } else if (IsBlockUsed(id)) {
    return nullptr;
  }
  return NewBlock(size, id);
}
