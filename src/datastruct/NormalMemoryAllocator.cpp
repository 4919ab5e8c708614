/*
 * Takes dwMemorySize bytes of permanent heap memory as the region, then lets the base init lay out
 * the header and block table.
 */
#include "datastruct/NormalMemoryAllocator.h"

#include <new>

#include "utility/PermanentMemory.h"
#include "utility/Stop.h"

void CNormalMemoryAllocator::init(bool reuse) {
  if (reuse) {
    QDXC_DESIGN_ERROR("Normal memory can not reuse");
  }
  void* region = AllocatePermanent(dwMemorySize);
  if (region == nullptr) {
    throw std::bad_alloc();
  }
  m_regionStart = static_cast<char*>(region);
  CMemoryAllocator::init(false);
}
