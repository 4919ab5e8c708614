/*
 * Moves a package's head and tail pointers inside its buffer and manages the one buffer reference
 * it holds. ConstructAllocate, AttachBuffer, BufAddRef and the Dup methods change the buffer
 * through ReplaceBuffer or BufRelease, taking the new reference before dropping the old one. The
 * window methods then move head and tail, checked against HeadRoom, TailRoom and Length. The
 * package's own count, which starts at one, is separate from the buffer's.
 */
#include "datastruct/Package.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "utility/Stop.h"

namespace {

// Compares addresses as integers, so a head or tail pointing anywhere can be tested. Both ends are
// inclusive, so an end equal to the buffer end counts as inside.
bool Within(const char* p, const char* begin, const char* end) {
  uintptr_t v = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<uintptr_t>(begin) <= v && v <= reinterpret_cast<uintptr_t>(end);
}

}  // namespace

CPackage::CPackage()
    : m_pPackageBuffer(nullptr),
      m_pHead(nullptr),
      m_pTail(nullptr),
      m_nRefCount(1),
      m_nReserve(0) {}

CPackage::~CPackage() { BufRelease(); }

int CPackage::GetActiveID() { return 0; }

int CPackage::ValidPackage() { return Length(); }

int CPackage::MakePackage() { return 0; }

void CPackage::Release() {
  if (--m_nRefCount <= 0) {
    delete this;
  }
}

void CPackage::ReplaceBuffer(CPackageBuffer* buffer) {
  CPackageBuffer* old = m_pPackageBuffer;
  m_pPackageBuffer = buffer;
  if (old != nullptr) {
    old->Release();
  }
}

void CPackage::ConstructAllocate(int size, int reserve) {
  // The sum check keeps size + reserve within int; for example, reserve 16 with size INT_MAX - 10
  // stops here.
  if (size < 0 || reserve < 0 || size > INT_MAX - reserve) {
    QDXC_DESIGN_ERROR("invalid package size");
  }
  ReplaceBuffer(new CPackageBuffer(size + reserve));
  m_nReserve = reserve;
  Clear();
}

char* CPackage::AllocateMax() {
  // A reserve longer than the buffer would put the head past the buffer's end.
  if (m_pPackageBuffer == nullptr || m_nReserve > m_pPackageBuffer->Length()) {
    return nullptr;
  }
  m_pHead = m_pPackageBuffer->Data() + m_nReserve;
  m_pTail = BufferEnd();
  return m_pHead;
}

char* CPackage::Allocate(int n) {
  if (m_pPackageBuffer == nullptr || n < 0 || n > m_pPackageBuffer->Length()) {
    return nullptr;
  }
  m_pTail = BufferEnd();
  // For example, a 100-byte buffer with n 30 gives a head at 70 and a tail at 100, so HeadRoom is
  // 70.
  m_pHead = m_pTail - n;
  return m_pHead;
}

void CPackage::Clear() {
  if (m_pPackageBuffer == nullptr) {
    m_pHead = m_pTail = nullptr;
  } else {
    m_pHead = m_pTail = BufferEnd();
  }
}

int CPackage::HeadRoom() const {
  if (m_pPackageBuffer == nullptr || !Within(m_pHead, m_pPackageBuffer->Data(), BufferEnd())) {
    return -1;
  }
  return static_cast<int>(m_pHead - m_pPackageBuffer->Data());
}

int CPackage::TailRoom() const {
  if (m_pPackageBuffer == nullptr || !Within(m_pTail, m_pPackageBuffer->Data(), BufferEnd())) {
    return -1;
  }
  return static_cast<int>(BufferEnd() - m_pTail);
}

char* CPackage::Push(int n) {
  if (n <= 0 || HeadRoom() < n) {
    return nullptr;
  }
  m_pHead -= n;
  return m_pHead;
}

char* CPackage::Pop(int n) {
  // Length bounds the move, so the head never passes the tail; a count of 0 returns the head
  // unchanged.
  if (n < 0 || Length() < n) {
    return nullptr;
  }
  char* old = m_pHead;
  m_pHead += n;
  return old;
}

char* CPackage::PushTail(int n) {
  if (n <= 0 || TailRoom() < n) {
    return nullptr;
  }
  char* old = m_pTail;
  m_pTail += n;
  return old;
}

char* CPackage::PopTail(int n) {
  if (n < 0 || Length() < n) {
    return nullptr;
  }
  m_pTail -= n;
  return m_pTail;
}

void CPackage::Truncate(int n) {
  if (n >= 0 && Length() > n) {
    m_pTail = m_pHead + n;
  }
}

void CPackage::SetData(char* data, int length) {
  m_pHead = data;
  m_pTail = data + length;
}

void CPackage::AttachBuffer(CPackageBuffer* buffer) {
  if (buffer == nullptr) {
    BufRelease();
    return;
  }
  buffer->AddRef();  // before the release: buffer may be the one held now
  ReplaceBuffer(buffer);
  m_pHead = buffer->Data();
  m_pTail = buffer->Data() + buffer->Length();
}

void CPackage::BufAddRef(CPackage* other) {
  CPackageBuffer* shared = other->m_pPackageBuffer;
  char* head = other->m_pHead;
  char* tail = other->m_pTail;
  if (shared != nullptr) {
    shared->AddRef();  // before the release: it may be the buffer held now
  }
  BufRelease();
  if (shared != nullptr) {
    m_pPackageBuffer = shared;
    m_pHead = head;
    m_pTail = tail;
  }
}

void CPackage::BufRelease() {
  if (m_pPackageBuffer != nullptr) {
    m_pPackageBuffer->Release();
    m_pPackageBuffer = nullptr;
    m_pHead = m_pTail = nullptr;
  }
}

void CPackage::DupPackage(CPackage* source) {
  char* bytes = source->m_pHead;
  int length = source->Length();
  // Keeps the source bytes alive should this package drop their buffer.
  CPackageBuffer* keep = source->m_pPackageBuffer;
  if (keep != nullptr) {
    keep->AddRef();
  }
  // Room is measured behind the reserve, the same area AllocateMax opens. For example, a 64-byte
  // buffer with reserve 16 takes windows of up to 48 bytes before a new buffer of length + 16 is
  // built.
  if (m_pPackageBuffer == nullptr || m_pPackageBuffer->Length() - m_nReserve < length) {
    ConstructAllocate(length, m_nReserve);
  }
  AllocateMax();
  if (length > 0) {
    // memmove is used because the source window may lie in this package's own buffer.
    memmove(m_pHead, bytes, static_cast<size_t>(length));
  }
  // Trims the window opened by AllocateMax down to the copied length.
  Truncate(length);
  if (keep != nullptr) {
    keep->Release();
  }
}

void CPackage::DupPackageBuffer(CPackage* source) {
  int length = source->Length();
  // Unlike DupPackage, this copy has no reserve in front, so HeadRoom is 0 and any Push on the
  // result is refused.
  CPackageBuffer* copy = new CPackageBuffer(length);
  if (length > 0) {
    memcpy(copy->Data(), source->m_pHead, static_cast<size_t>(length));
  }
  ReplaceBuffer(copy);
  m_pHead = copy->Data();
  m_pTail = copy->Data() + length;
}
