#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>

#include "TestRegions.h"
#include "datastruct/ShareMemoryAllocator.h"
#include "support/ChildProcess.h"
#include "support/IpcNamespace.h"
#include "support/SourceLine.h"

namespace {

const char kSource[] = "src/datastruct/MemoryAllocator.cpp";
const uint64_t kRegionSize = 1 << 20;
const uint32_t kBlocks = 16;
const int kExitNoNamespace = 77;
const uid_t kOtherUser = 65534;

// Runs body in a child inside an IPC namespace of its own: segment key 15 of
// the machine is never touched.
ChildResult RunWithPrivateSegments(const std::function<void()>& body) {
  return RunInChild([&] {
    if (!EnterPrivateIpcNamespace()) {
      _exit(kExitNoNamespace);
    }
    body();
  });
}

#define SKIP_WITHOUT_NAMESPACE(result)                            \
  if ((result).exited && (result).exitStatus == kExitNoNamespace) \
  GTEST_SKIP() << "no private IPC namespace on this system"

void InitAllocator(bool reuse) {
  CShareMemoryAllocator allocator;
  SetRegionSettings(kRegionSize, kBlocks);
  allocator.init(reuse);
}

TEST(ShareMemoryAllocatorTest, NewSegmentIsPrivateToThisUserAndHoldsTheRegion) {
  ChildResult r = RunWithPrivateSegments([] {
    CScopedConfig config("MemorySize=1\nMaxBlockCount=16\n");
    CShareMemoryAllocator allocator;
    allocator.init(false);
    int id = -1;
    char* block = allocator.alloc(64, id, false);
    memset(block, 1, 64);

    int segment = shmget(CShareMemoryAllocator::kSegmentKey, 0, 0);
    struct shmid_ds state;
    shmctl(segment, IPC_STAT, &state);
    // A second mapping of the same segment shows the header as written.
    auto* view = static_cast<char*>(shmat(segment, nullptr, SHM_RDONLY));
    char* mark;
    memcpy(&mark, view, sizeof mark);
    printf("id=%d mode=%o size=%zu owner=%d offset=%td same=%d", id, state.shm_perm.mode & 0777,
           static_cast<size_t>(state.shm_segsz), state.shm_perm.uid == geteuid(), block - mark,
           view[block - mark] == 1);
  });
  SKIP_WITHOUT_NAMESPACE(r);
  EXPECT_EQ(r.out, "id=5 mode=600 size=1048576 owner=1 offset=152 same=1");
}

TEST(ShareMemoryAllocatorTest, ExistingSegmentIsNotTakenForANewRegion) {
  ChildResult r = RunWithPrivateSegments([] {
    shmget(CShareMemoryAllocator::kSegmentKey, kRegionSize, IPC_CREAT | 0600);
    InitAllocator(false);
  });
  SKIP_WITHOUT_NAMESPACE(r);
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.out,
            StopText("RuntimeError", "Not Enough Memory!", kSource, "\"Not Enough Memory!\""));
}

// Creates segment key 15 as the other user, then hands it to this one: the
// owner is this user, the creator is not.
void PlantSegmentCreatedByAnotherUser() {
  pid_t pid = fork();
  if (pid == 0) {
    if (setuid(kOtherUser) != 0 ||
        shmget(CShareMemoryAllocator::kSegmentKey, kRegionSize, IPC_CREAT | 0600) < 0) {
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  int segment = shmget(CShareMemoryAllocator::kSegmentKey, 0, 0);
  struct shmid_ds state;
  shmctl(segment, IPC_STAT, &state);
  state.shm_perm.uid = geteuid();
  shmctl(segment, IPC_SET, &state);
}

void PlantSegmentOwnedByAnotherUser() {
  int segment = shmget(CShareMemoryAllocator::kSegmentKey, kRegionSize, IPC_CREAT | 0600);
  struct shmid_ds state;
  shmctl(segment, IPC_STAT, &state);
  state.shm_perm.uid = kOtherUser;
  shmctl(segment, IPC_SET, &state);
}

TEST(ShareMemoryAllocatorTest, ReuseAttachesOnlyAnOwnPrivateSegmentOfTheRightSize) {
  const std::string refused =
      StopText("RuntimeError", "Reuse Memory Error!", kSource, "\"Reuse Memory Error!\"");
  // An own, private, large enough segment is attached; a zeroed one then
  // fails the validity mark.
  const std::string attached =
      StopText("RuntimeError", "Invalid Memory Reuse!", kSource, "\"Invalid Memory Reuse!\"");
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string expected;
  };
  const Case cases[] = {
      {"no segment", [] {}, refused},
      {"readable by others",
       [] { shmget(CShareMemoryAllocator::kSegmentKey, kRegionSize, IPC_CREAT | 0644); }, refused},
      {"writable by the group",
       [] { shmget(CShareMemoryAllocator::kSegmentKey, kRegionSize, IPC_CREAT | 0620); }, refused},
      {"owned by another user", PlantSegmentOwnedByAnotherUser, refused},
      {"created by another user", PlantSegmentCreatedByAnotherUser, refused},
      {"too small",
       [] { shmget(CShareMemoryAllocator::kSegmentKey, kRegionSize / 2, IPC_CREAT | 0600); },
       refused},
      {"own private segment",
       [] { shmget(CShareMemoryAllocator::kSegmentKey, kRegionSize, IPC_CREAT | 0600); }, attached},
  };
  for (const Case& c : cases) {
    ChildResult r = RunWithPrivateSegments([&] {
      c.plant();
      InitAllocator(true);
    });
    SKIP_WITHOUT_NAMESPACE(r);
    EXPECT_TRUE(r.signaled) << c.name;
    EXPECT_EQ(r.out, c.expected) << c.name;
  }
}

TEST(ShareMemoryAllocatorTest, ReuseInAnotherMappingFailsTheValidityMark) {
  ChildResult r = RunWithPrivateSegments([] {
    CShareMemoryAllocator first;
    SetRegionSettings(kRegionSize, kBlocks);
    first.init(false);
    // Still mapped here: the second mapping lies elsewhere, and the table's
    // addresses would not hold there.
    InitAllocator(true);
  });
  SKIP_WITHOUT_NAMESPACE(r);
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.out, StopText("RuntimeError", "Invalid Memory Reuse!", kSource,
                            "\"Invalid Memory Reuse!\""));
}

}  // namespace
