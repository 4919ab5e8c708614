#include "datastruct/ShareMemoryAllocator.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

const int kSegmentMode = 0600;

// Only a segment that this user created and owns, that nobody else may use,
// and that is large enough is trusted with the region's pointers.
bool IsOwnSegment(int segment) {
  struct shmid_ds state;
  if (shmctl(segment, IPC_STAT, &state) != 0) {
    return false;
  }
  uid_t self = geteuid();
  return state.shm_perm.uid == self && state.shm_perm.cuid == self &&
         (state.shm_perm.mode & 077) == 0 && state.shm_segsz >= dwMemorySize;
}

}  // namespace

void CShareMemoryAllocator::init(bool reuse) {
  // A fresh start may take over the segment an earlier run of this user left
  // behind (after a crash, say): it passes the same checks as a reused one.
  int flags = reuse ? kSegmentMode : IPC_CREAT | kSegmentMode;
  int segment = shmget(kSegmentKey, dwMemorySize, flags);
  if (segment >= 0 && IsOwnSegment(segment)) {
    void* address = shmat(segment, nullptr, 0);
    if (address != reinterpret_cast<void*>(-1)) {
      m_regionStart = static_cast<char*>(address);
    }
  }
  CMemoryAllocator::init(reuse);
}
