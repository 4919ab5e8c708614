/*
 * Sets up allocator regions and configuration for the tests. CScopedConfig writes the given lines
 * to settings.ini in a temporary directory of its own and installs the loaded CConfig as
 * currentConfig. The other helpers set the global region size and block count before an
 * allocator's init reads them.
 */
#include "TestRegions.h"

#include <fstream>

#include "datastruct/Config.h"
#include "support/TempDirectory.h"

CScopedConfig::CScopedConfig(const std::string& lines)
    : m_directory(std::make_unique<TempDirectory>()) {
  std::string path = m_directory->File("settings.ini");
  // The temporary stream is flushed and closed at the end of this statement, before CConfig opens
  // the file.
  std::ofstream(path) << lines;
  m_config = std::make_unique<CConfig>(path.c_str());
  currentConfig = m_config.get();
}

// currentConfig is cleared before the members are destroyed, so it never points at a deleted
// CConfig.
CScopedConfig::~CScopedConfig() { currentConfig = nullptr; }

void SetRegionSettings(uint64_t bytes, uint32_t blocks) {
  dwMemorySize = bytes;
  maxBlockCount = blocks;
}

std::unique_ptr<CNormalMemoryAllocator> NewSmallRegion(uint64_t bytes, uint32_t blocks) {
  auto allocator = std::make_unique<CNormalMemoryAllocator>();
  SetRegionSettings(bytes, blocks);
  allocator->init(false);
  return allocator;
}

// The base constructor runs before this body, so these settings survive the reset that it makes.
CBufferAllocator::CBufferAllocator(std::vector<char>& buffer, uint32_t blocks) : m_buffer(buffer) {
  SetRegionSettings(buffer.size(), blocks);
}

// The region start is set before the base init, so the region lies in the test's buffer. A later
// allocator over the same buffer finds it at the same address.
void CBufferAllocator::init(bool reuse) {
  m_regionStart = m_buffer.data();
  CMemoryAllocator::init(reuse);
}
