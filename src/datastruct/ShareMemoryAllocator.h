// A region in the System V shared-memory segment of key 15, which outlives
// the process and can be taken over again by a later one.
#ifndef QDXC_DATASTRUCT_SHAREMEMORYALLOCATOR_H
#define QDXC_DATASTRUCT_SHAREMEMORYALLOCATOR_H

#include "datastruct/MemoryAllocator.h"

class CShareMemoryAllocator : public CMemoryAllocator {
 public:
  static const int kSegmentKey = 15;

  // Without reuse the segment is created (mode 0600) when there is none, and
  // an existing one is initialised afresh; with reuse the existing one is
  // attached as it stands. Either way the segment must belong to this user
  // (owner and creator), give no group or other permission and be at least
  // dwMemorySize bytes; otherwise the region stays null and initialising
  // stops the process.
  void init(bool reuse) override;
};

#endif
