// Small allocator regions for the tests of the memory-database kit.
#ifndef QDXC_TESTS_DATASTRUCT_TESTREGIONS_H
#define QDXC_TESTS_DATASTRUCT_TESTREGIONS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datastruct/MemoryAllocator.h"
#include "datastruct/NormalMemoryAllocator.h"

// Sets the process-wide region settings that every allocator constructor
// resets: call it after constructing and before init.
void SetRegionSettings(uint64_t bytes, uint32_t blocks);

// A heap region of bytes with a block table of blocks entries, initialised.
std::unique_ptr<CNormalMemoryAllocator> NewSmallRegion(uint64_t bytes = 1 << 20,
                                                       uint32_t blocks = 64);

class CConfig;
class TempDirectory;

// Makes a configuration of the given lines the process configuration
// (currentConfig) for the object's lifetime.
class CScopedConfig {
 public:
  explicit CScopedConfig(const std::string& lines);
  ~CScopedConfig();
  CScopedConfig(const CScopedConfig&) = delete;
  CScopedConfig& operator=(const CScopedConfig&) = delete;

 private:
  std::unique_ptr<TempDirectory> m_directory;
  std::unique_ptr<CConfig> m_config;
};

// A region in a buffer that the test owns, so that later allocators over the
// same buffer can take it over again (reuse) at the same address.
class CBufferAllocator : public CMemoryAllocator {
 public:
  CBufferAllocator(std::vector<char>& buffer, uint32_t blocks);
  void init(bool reuse) override;
  char* RegionStart() const { return m_regionStart; }

 private:
  std::vector<char>& m_buffer;
};

#endif
