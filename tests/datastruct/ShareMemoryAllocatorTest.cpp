#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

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

void PlantSegment(uint64_t size, int mode) {
  int segment = shmget(CShareMemoryAllocator::kSegmentKey, size, IPC_CREAT | mode);
  // Left over from an earlier run: anything but a valid header.
  void* address = shmat(segment, nullptr, 0);
  memset(address, 0xA5, size);
  shmdt(address);
}

// What may be found at key 15; only an own private segment of the right size
// is taken.
struct TPlant {
  const char* name;
  std::function<void()> plant;
  bool taken;
};

const TPlant kPlants[] = {
    {"readable by others", [] { PlantSegment(kRegionSize, 0644); }, false},
    {"writable by the group", [] { PlantSegment(kRegionSize, 0620); }, false},
    {"owned by another user", PlantSegmentOwnedByAnotherUser, false},
    {"created by another user", PlantSegmentCreatedByAnotherUser, false},
    {"too small", [] { PlantSegment(kRegionSize / 2, 0600); }, false},
    {"own private segment", [] { PlantSegment(kRegionSize, 0600); }, true},
    {"own private larger segment", [] { PlantSegment(2 * kRegionSize, 0600); }, true},
};

TEST(ShareMemoryAllocatorTest, ReuseAttachesOnlyAnOwnPrivateSegmentOfTheRightSize) {
  const std::string refused =
      StopText("RuntimeError", "Reuse Memory Error!", kSource, "\"Reuse Memory Error!\"");
  // An own, private, large enough segment is attached; one without a valid
  // header then fails the validity mark.
  const std::string attached =
      StopText("RuntimeError", "Invalid Memory Reuse!", kSource, "\"Invalid Memory Reuse!\"");
  std::vector<TPlant> cases(std::begin(kPlants), std::end(kPlants));
  cases.push_back({"no segment", [] {}, false});
  for (const TPlant& c : cases) {
    ChildResult r = RunWithPrivateSegments([&] {
      c.plant();
      InitAllocator(true);
    });
    SKIP_WITHOUT_NAMESPACE(r);
    EXPECT_TRUE(r.signaled) << c.name;
    EXPECT_EQ(r.out, c.taken ? attached : refused) << c.name;
  }
}

// A fresh region in segment key 15: its first automatic block and whether
// the header it wrote is the one a second mapping sees.
void StartAfreshAndReport() {
  CShareMemoryAllocator allocator;
  SetRegionSettings(kRegionSize, kBlocks);
  allocator.init(false);
  int id = -1;
  char* block = allocator.alloc(64, id, false);
  int segment = shmget(CShareMemoryAllocator::kSegmentKey, 0, 0);
  auto* view = static_cast<char*>(shmat(segment, nullptr, SHM_RDONLY));
  char* mark;
  memcpy(&mark, view, sizeof mark);
  printf("id=%d offset=%td", id, block - mark);
}

TEST(ShareMemoryAllocatorTest, FreshStartTakesOnlyAnOwnPrivateSegmentOfTheRightSize) {
  const std::string refused =
      StopText("RuntimeError", "Not Enough Memory!", kSource, "\"Not Enough Memory!\"");
  for (const TPlant& c : kPlants) {
    ChildResult r = RunWithPrivateSegments([&] {
      c.plant();
      StartAfreshAndReport();
    });
    SKIP_WITHOUT_NAMESPACE(r);
    EXPECT_EQ(r.exited, c.taken) << c.name;
    EXPECT_EQ(r.out, c.taken ? "id=5 offset=152" : refused) << c.name;
  }
}

// A program restarted after a crash starts afresh over the segment that its
// earlier run left behind.
TEST(ShareMemoryAllocatorTest, FreshStartTwiceOverTheSameKeyInTwoProcesses) {
  ChildResult r = RunWithPrivateSegments([] {
    for (int run = 1; run <= 2; ++run) {
      ChildResult child = RunInChild(StartAfreshAndReport);
      printf("run %d: exited=%d status=%d out=%s err=%s\n", run, child.exited, child.exitStatus,
             child.out.c_str(), child.err.c_str());
    }
  });
  SKIP_WITHOUT_NAMESPACE(r);
  EXPECT_EQ(r.out,
            "run 1: exited=1 status=0 out=id=5 offset=152 err=\n"
            "run 2: exited=1 status=0 out=id=5 offset=152 err=\n");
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
