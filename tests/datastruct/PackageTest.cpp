/*
 * Checks the packet object that keeps a window, head to tail, over a reference-counted byte
 * buffer. The buffer has reserve bytes in front so headers can be pushed before the body. A table
 * of window moves on a 24-byte buffer pins down how each operation shifts head and tail and which
 * sizes it refuses. Other tests cover packets without a buffer, buffers shared between packets or
 * wrapped around caller bytes, copies into fresh buffers, destruction on the last release, and
 * sizes that abort in a child.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include "datastruct/Package.h"
#include "support/ChildProcess.h"
#include "support/SourceLine.h"

namespace {

const int kBody = 16;
const int kReserve = 8;
// 16 + 8 = 24 bytes in all; the reserve is offsets 0 to 7.
const int kBuffer = kBody + kReserve;

enum Op { PUSH, POP, PUSH_TAIL, POP_TAIL, TRUNCATE, ALLOCATE, ALLOCATE_MAX, CLEAR };
const int kNull = -1;      // the operation returned null
const int kNoResult = -2;  // the operation returns nothing

// One row per call: the window set before, the value expected back and the window expected after,
// all as offsets into the 24-byte buffer.
struct WindowCase {
  Op op;
  int n;
  int head, tail;            // window before, as buffer offsets
  int result;                // offset returned, kNull or kNoResult
  int headAfter, tailAfter;  // window after
};

// Buffer of 24 bytes: 8 bytes of reserve, then 16 of body.
const WindowCase kWindowCases[] = {
    {PUSH, 0, 8, 24, kNull, 8, 24},
    {PUSH, -1, 8, 24, kNull, 8, 24},
    {PUSH, 3, 8, 24, 5, 5, 24},
    {PUSH, 8, 8, 24, 0, 0, 24},  // exactly to the first byte
    {PUSH, 9, 8, 24, kNull, 8, 24},
    {POP, 0, 8, 24, 8, 8, 24},
    {POP, 5, 8, 24, 8, 13, 24},
    {POP, 16, 8, 24, 8, 24, 24},
    {POP, 17, 8, 24, kNull, 8, 24},
    {POP, -1, 8, 24, kNull, 8, 24},
    {PUSH_TAIL, 4, 8, 20, 20, 8, 24},  // exactly to the buffer end
    {PUSH_TAIL, 5, 8, 20, kNull, 8, 20},
    {PUSH_TAIL, 0, 8, 20, kNull, 8, 20},
    {PUSH_TAIL, -2, 8, 20, kNull, 8, 20},
    {POP_TAIL, 0, 8, 24, 24, 8, 24},
    {POP_TAIL, 6, 8, 24, 18, 8, 18},
    {POP_TAIL, 16, 8, 24, 8, 8, 8},
    {POP_TAIL, 17, 8, 24, kNull, 8, 24},
    {POP_TAIL, -1, 8, 24, kNull, 8, 24},
    {TRUNCATE, 16, 8, 24, kNoResult, 8, 24},
    {TRUNCATE, 30, 8, 24, kNoResult, 8, 24},
    {TRUNCATE, 5, 8, 24, kNoResult, 8, 13},
    {TRUNCATE, 0, 8, 24, kNoResult, 8, 8},
    {TRUNCATE, -1, 8, 24, kNoResult, 8, 24},
    {ALLOCATE, 3, 8, 12, 21, 21, 24},
    {ALLOCATE, 24, 8, 12, 0, 0, 24},  // the head room too
    {ALLOCATE, 25, 8, 12, kNull, 8, 12},
    {ALLOCATE, -1, 8, 12, kNull, 8, 12},
    {ALLOCATE_MAX, 0, 20, 22, 8, 8, 24},
    {CLEAR, 0, 8, 12, kNoResult, 24, 24},
};

// Indexed by Op, so its order must follow the enum.
const char* OpName(Op op) {
  static const char* const names[] = {"Push",     "Pop",      "PushTail",    "PopTail",
                                      "Truncate", "Allocate", "AllocateMax", "Clear"};
  return names[op];
}

// Truncate and Clear return nothing, so they give null, which the test checks for kNoResult.
char* Apply(CPackage& p, Op op, int n) {
  switch (op) {
    case PUSH:
      return p.Push(n);
    case POP:
      return p.Pop(n);
    case PUSH_TAIL:
      return p.PushTail(n);
    case POP_TAIL:
      return p.PopTail(n);
    case TRUNCATE:
      p.Truncate(n);
      return nullptr;
    case ALLOCATE:
      return p.Allocate(n);
    case ALLOCATE_MAX:
      return p.AllocateMax();
    case CLEAR:
      p.Clear();
      return nullptr;
  }
  return nullptr;
}

// The table shows the rules. Push(n) moves the head back n bytes into the front room and returns
// the new head. Pop(n) moves the head forward and returns the old one. PushTail grows the tail up
// to the buffer end. PopTail returns the new tail. Truncate(n) keeps n bytes only if n is between
// 0 and the length. Allocate(n) takes the last n bytes. AllocateMax spans from the reserve to the
// end, and Clear leaves head and tail at the end. A refused call leaves the window as it was.
TEST(PackageTest, WindowOperations) {
  for (const WindowCase& c : kWindowCases) {
    SCOPED_TRACE(std::string(OpName(c.op)) + "(" + std::to_string(c.n) + ") on [" +
                 std::to_string(c.head) + "," + std::to_string(c.tail) + ")");
    // A new package per row, so each row starts from the same 24-byte buffer.
    CPackage p;
    p.ConstructAllocate(kBody, kReserve);
    ASSERT_EQ(p.GetPackageBuffer()->Length(), kBuffer);
    char* data = p.GetPackageBuffer()->Data();
    // Sets the window directly; the rows start from windows no earlier call would produce.
    p.SetData(data + c.head, c.tail - c.head);
    char* result = Apply(p, c.op, c.n);
    if (c.result == kNull || c.result == kNoResult) {
      EXPECT_EQ(result, nullptr);
    } else {
      EXPECT_EQ(result, data + c.result);
    }
    EXPECT_EQ(p.Address(), data + c.headAfter);
    EXPECT_EQ(p.GetTail(), data + c.tailAfter);
    EXPECT_EQ(p.Length(), c.tailAfter - c.headAfter);
  }
}

TEST(PackageTest, NewPackageHasNothing) {
  CPackage p;
  EXPECT_EQ(p.GetPackageBuffer(), nullptr);
  EXPECT_EQ(p.Address(), nullptr);
  EXPECT_EQ(p.GetTail(), nullptr);
  EXPECT_EQ(p.GetReserve(), 0);
  // A new package holds one reference to itself and owns no buffer.
  EXPECT_EQ(p.GetRefCount(), 1);
  EXPECT_EQ(p.GetActiveID(), 0);
  EXPECT_EQ(p.MakePackage(), 0);
}

TEST(PackageTest, WithoutBufferEveryMoveIsRefused) {
  CPackage p;
  EXPECT_EQ(p.AllocateMax(), nullptr);
  EXPECT_EQ(p.Allocate(0), nullptr);
  EXPECT_EQ(p.Push(1), nullptr);
  EXPECT_EQ(p.PushTail(1), nullptr);
  EXPECT_EQ(p.Pop(1), nullptr);
  EXPECT_EQ(p.PopTail(1), nullptr);
  char bytes[4] = {1, 2, 3, 4};
  // Points the window at caller bytes with no buffer behind them.
  p.SetData(bytes, 4);
  p.BufRelease();  // no buffer: the window stays
  EXPECT_EQ(p.Address(), bytes);
  EXPECT_EQ(p.Length(), 4);
  EXPECT_EQ(p.ValidPackage(), 4);
  EXPECT_EQ(p.Push(1), nullptr);  // foreign bytes are not head room
  p.Clear();
  EXPECT_EQ(p.Address(), nullptr);
  EXPECT_EQ(p.GetTail(), nullptr);
}

// 4000 + 1000 bytes; the window starts empty at the buffer end.
TEST(PackageTest, ConstructAllocateLeavesReserveInFront) {
  CPackage p;
  p.ConstructAllocate(4000, 1000);
  char* data = p.GetPackageBuffer()->Data();
  EXPECT_EQ(p.GetPackageBuffer()->Length(), 5000);
  EXPECT_TRUE(p.GetPackageBuffer()->IsOwned());
  EXPECT_EQ(p.GetReserve(), 1000);
  EXPECT_EQ(p.Address(), data + 5000);
  EXPECT_EQ(p.Length(), 0);
  EXPECT_EQ(p.AllocateMax(), data + 1000);
  EXPECT_EQ(p.Length(), 4000);
}

TEST(PackageTest, SenderPattern) {
  CPackage p;
  // 8 + 6 = 14 bytes; AllocateMax gives [6,14) and Truncate(0) empties it to [6,6).
  p.ConstructAllocate(8, 6);
  p.AllocateMax();
  p.Truncate(0);
  // The tail moves to 9, then the head moves back to 4 and then to 0, leaving the 9 bytes
  // "HDR1H2abc" in [0,9).
  memcpy(p.PushTail(3), "abc", 3);
  memcpy(p.Push(2), "H2", 2);
  memcpy(p.Push(4), "HDR1", 4);
  EXPECT_EQ(std::string(p.Address(), p.Length()), "HDR1H2abc");
  EXPECT_EQ(p.Push(1), nullptr);  // the reserve is used up
}

TEST(PackageTest, SharedBufferLivesUntilBothRelease) {
  CPackage a;
  a.ConstructAllocate(10, 2);
  a.AllocateMax();
  memcpy(a.Address(), "0123456789", 10);
  CPackageBuffer* shared = a.GetPackageBuffer();

  CPackage b;
  b.ConstructAllocate(3, 1);
  // b lets its own buffer go and takes a's buffer and window, which adds one reference.
  b.BufAddRef(&a);
  EXPECT_EQ(b.GetPackageBuffer(), shared);
  EXPECT_EQ(shared->GetRefCount(), 2);
  EXPECT_EQ(b.Address(), a.Address());
  EXPECT_EQ(b.Length(), 10);
  EXPECT_EQ(b.GetReserve(), 1);  // not copied

  // a drops its reference by taking a new buffer; the count falls to 1 and b alone keeps the bytes
  // alive.
  a.ConstructAllocate(5, 0);  // a moves on; b still holds the old bytes
  EXPECT_NE(a.GetPackageBuffer(), shared);
  EXPECT_EQ(shared->GetRefCount(), 1);
  EXPECT_EQ(std::string(b.Address(), b.Length()), "0123456789");

  // Sharing its own buffer must not drop the last reference.
  b.BufAddRef(&b);  // sharing with itself keeps the buffer
  EXPECT_EQ(shared->GetRefCount(), 1);
  EXPECT_EQ(std::string(b.Address(), b.Length()), "0123456789");

  b.BufRelease();  // the last holder frees it (ASan reports a leak otherwise)
  EXPECT_EQ(b.GetPackageBuffer(), nullptr);
  EXPECT_EQ(b.Address(), nullptr);
  EXPECT_EQ(b.GetTail(), nullptr);
}

TEST(PackageTest, BufAddRefOfPackageWithoutBuffer) {
  CPackage a;
  a.ConstructAllocate(4, 0);
  CPackage empty;
  // Taking from a package without a buffer leaves a without one too.
  a.BufAddRef(&empty);
  EXPECT_EQ(a.GetPackageBuffer(), nullptr);
  EXPECT_EQ(a.Address(), nullptr);
}

TEST(PackageTest, AttachBufferCoversTheWholeBuffer) {
  CPackageBuffer* buffer = new CPackageBuffer(12);
  CPackage p;
  p.AttachBuffer(buffer);
  // One reference from the constructor and one from the package.
  EXPECT_EQ(buffer->GetRefCount(), 2);
  EXPECT_EQ(p.Address(), buffer->Data());
  EXPECT_EQ(p.Length(), 12);
  p.AttachBuffer(buffer);  // again: still one reference for the package
  EXPECT_EQ(buffer->GetRefCount(), 2);
  // Drops the creator's reference; the package's own reference now keeps the buffer alive.
  buffer->Release();
  EXPECT_EQ(buffer->GetRefCount(), 1);
}

TEST(PackageTest, CallerBytesAreNeverFreed) {
  char bytes[6] = "hello";
  // Wraps the caller's 6 bytes without taking ownership.
  CPackageBuffer* buffer = new CPackageBuffer(bytes, 6);
  EXPECT_FALSE(buffer->IsOwned());
  {
    CPackage p;
    p.AttachBuffer(buffer);
    buffer->Release();
  }  // the package held the last reference: a free of bytes would crash ASan
  EXPECT_STREQ(bytes, "hello");
}

TEST(PackageTest, DupPackageCopiesBehindTheReserve) {
  CPackage source;
  source.ConstructAllocate(5, 0);
  source.AllocateMax();
  memcpy(source.Address(), "abcde", 5);

  CPackage copy;
  copy.ConstructAllocate(10, 4);
  // The copy keeps its reserve of 4 and copies the 5 source bytes behind it into its own buffer.
  copy.DupPackage(&source);
  EXPECT_EQ(copy.Address(), copy.GetPackageBuffer()->Data() + 4);
  EXPECT_EQ(std::string(copy.Address(), copy.Length()), "abcde");
  EXPECT_NE(copy.GetPackageBuffer(), source.GetPackageBuffer());
}

TEST(PackageTest, DupPackageGrowsABufferTooSmall) {
  CPackage source;
  source.ConstructAllocate(9, 0);
  source.AllocateMax();
  memcpy(source.Address(), "123456789", 9);

  CPackage none;  // no buffer at all
  // A buffer is created to hold the copy.
  none.DupPackage(&source);
  EXPECT_EQ(std::string(none.Address(), none.Length()), "123456789");

  CPackage small;
  small.ConstructAllocate(4, 3);
  // 4 body bytes cannot hold 9, so a larger buffer is used and the reserve of 3 is kept in front.
  small.DupPackage(&source);
  EXPECT_EQ(small.GetReserve(), 3);
  EXPECT_EQ(small.Address(), small.GetPackageBuffer()->Data() + 3);
  EXPECT_EQ(std::string(small.Address(), small.Length()), "123456789");
}

TEST(PackageTest, DupPackageOfItself) {
  CPackage p;
  p.ConstructAllocate(6, 2);
  p.AllocateMax();
  p.Pop(2);
  memcpy(p.Address(), "wxyz", 4);
  // Copying from its own window keeps the bytes and puts them back behind the reserve of 2.
  p.DupPackage(&p);
  EXPECT_EQ(std::string(p.Address(), p.Length()), "wxyz");
  EXPECT_EQ(p.Address(), p.GetPackageBuffer()->Data() + 2);
}

TEST(PackageTest, DupPackageBufferTakesExactLength) {
  CPackage source;
  source.ConstructAllocate(7, 3);
  source.AllocateMax();
  memcpy(source.Address(), "payload", 7);
  // The window is now "load", the last 4 bytes.
  source.Pop(3);

  CPackage p;
  p.ConstructAllocate(2, 5);
  CPackageBuffer* before = p.GetPackageBuffer();
  // An extra reference lets the test watch p release this buffer.
  before->AddRef();
  p.DupPackageBuffer(&source);
  EXPECT_EQ(before->GetRefCount(), 1);  // released by p
  before->Release();
  // The new buffer is exactly the 4 window bytes long and starts the window at its first byte. The
  // reserve still reports 5, although the new buffer has no room in front.
  EXPECT_EQ(p.GetPackageBuffer()->Length(), 4);
  EXPECT_EQ(p.Address(), p.GetPackageBuffer()->Data());
  EXPECT_EQ(std::string(p.Address(), p.Length()), "load");
  EXPECT_EQ(p.GetReserve(), 5);

  p.DupPackageBuffer(&p);  // from its own window
  EXPECT_EQ(std::string(p.Address(), p.Length()), "load");
}

// Counts destructor calls, so the test can see that the last Release destroys the derived object
// through the base pointer.
class CCountedPackage : public CPackage {
 public:
  explicit CCountedPackage(int* destroyed) : m_destroyed(destroyed) {}
  ~CCountedPackage() override { (*m_destroyed)++; }

 private:
  int* m_destroyed;
};

TEST(PackageTest, LastReleaseDestroysTheWholeDerivedPackage) {
  int destroyed = 0;
  CPackage* p = new CCountedPackage(&destroyed);
  p->ConstructAllocate(8, 0);
  p->AddRef();
  EXPECT_EQ(p->GetRefCount(), 2);
  p->Release();
  EXPECT_EQ(destroyed, 0);
  p->Release();
  EXPECT_EQ(destroyed, 1);  // and its buffer went with it (else ASan reports a leak)
}

}  // namespace

namespace {

// Each case calls with a size that must abort in the child. The expected text names the message
// and the line in the named source where QDXC_DESIGN_ERROR is raised with it.
TEST(PackageTest, ImpossibleSizesStop) {
  struct Case {
    const char* name;
    const char* file;
    const char* message;
    void (*act)();
  };
  const Case cases[] = {
      {"negative body", "src/datastruct/Package.cpp", "invalid package size",
       [] { CPackage().ConstructAllocate(-1, 0); }},
      {"negative reserve", "src/datastruct/Package.cpp", "invalid package size",
       [] { CPackage().ConstructAllocate(4, -1); }},
      {"sum beyond int", "src/datastruct/Package.cpp", "invalid package size",
       [] { CPackage().ConstructAllocate(0x7FFFFFFF, 1); }},
      {"negative buffer", "src/datastruct/PackageBuffer.cpp", "negative package buffer size",
       [] { new CPackageBuffer(-3); }},
      {"negative wrap", "src/datastruct/PackageBuffer.cpp", "negative package buffer length",
       [] { new CPackageBuffer(nullptr, -3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildResult r = RunInChild(c.act);
    // Looks the line number up in the source, so the expected text follows that file when lines
    // move.
    int line = SourceLineOf(c.file, std::string("QDXC_DESIGN_ERROR(\"") + c.message + "\")");
    EXPECT_TRUE(r.signaled);
    EXPECT_EQ(r.signal, SIGABRT);
    EXPECT_EQ(r.out, std::string("DesignError:") + c.message + " in line " + std::to_string(line) +
                         " of file " + c.file + "\n");
  }
}

}  // namespace
