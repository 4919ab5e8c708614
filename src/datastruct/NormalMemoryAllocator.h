// A region in an ordinary heap array; it lives until the process ends and
// cannot be taken over again.
#ifndef QDXC_DATASTRUCT_NORMALMEMORYALLOCATOR_H
#define QDXC_DATASTRUCT_NORMALMEMORYALLOCATOR_H

#include "datastruct/MemoryAllocator.h"

class CNormalMemoryAllocator : public CMemoryAllocator {
 public:
  // reuse is a design-error stop; a heap that refuses the region throws
  // std::bad_alloc.
  void init(bool reuse) override;
};

#endif
