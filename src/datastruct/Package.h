// A package: a window [head, tail) over a shared package buffer. Protocol
// layers push their headers into the head room in front of the window and
// pop them again without copying; each layer derives its own package class.
#ifndef QDXC_DATASTRUCT_PACKAGE_H
#define QDXC_DATASTRUCT_PACKAGE_H

#include "datastruct/PackageBuffer.h"

class CPackage {
 public:
  CPackage();
  CPackage(const CPackage&) = delete;
  CPackage& operator=(const CPackage&) = delete;

  // Id of the upper layer that is to receive the package; base: 0.
  virtual int GetActiveID();
  // Checks and strips the layer's header; base: the window length.
  virtual int ValidPackage();
  // Writes the layer's header before sending; base: 0, writes nothing.
  virtual int MakePackage();
  // Releases the buffer reference.
  virtual ~CPackage();

  void AddRef() { m_nRefCount++; }
  // Drops one reference; the last one destroys the package.
  void Release();

  // A new owned buffer of size + reserve bytes, window empty at its end; the
  // buffer held before loses this package's reference.
  void ConstructAllocate(int size, int reserve);
  // Window = everything behind the reserve; null without a buffer.
  char* AllocateMax();
  // Window = the last n bytes of the buffer; null without a buffer or when
  // n does not fit.
  char* Allocate(int n);
  // Empty window at the buffer end (null window without a buffer).
  void Clear();

  // Window moves; each returns null and changes nothing when the move is
  // refused (negative counts, no buffer, or beyond the buffer or window).
  char* Push(int n);      // head back by n > 0; the new head
  char* Pop(int n);       // head forward by n; the old head
  char* PushTail(int n);  // tail forward by n > 0; the old tail
  char* PopTail(int n);   // tail back by n; the new tail
  // Shortens the window to n bytes when it is longer; n < 0 changes nothing.
  void Truncate(int n);

  // Points the window at foreign bytes; the buffer reference stays.
  void SetData(char* data, int length);
  // Takes one reference to buffer; the window covers all of it.
  void AttachBuffer(CPackageBuffer* buffer);
  // Shares other's buffer and window (not its reserve).
  void BufAddRef(CPackage* other);
  // Drops the buffer; head and tail become null.
  void BufRelease();
  // Copies source's window into this package's buffer behind the reserve;
  // the buffer is replaced by a larger one when it lacks room.
  void DupPackage(CPackage* source);
  // Copies source's window into a new buffer of exactly its length.
  void DupPackageBuffer(CPackage* source);

  char* Address() const { return m_pHead; }
  char* GetTail() const { return m_pTail; }
  int Length() const { return static_cast<int>(m_pTail - m_pHead); }
  CPackageBuffer* GetPackageBuffer() const { return m_pPackageBuffer; }
  int GetReserve() const { return m_nReserve; }
  int GetRefCount() const { return m_nRefCount; }
  // Bytes from the buffer's start to the head, and from the tail to the
  // buffer's end; -1 without a buffer or when the end lies outside it.
  int HeadRoom() const;
  int TailRoom() const;

 private:
  char* BufferEnd() const { return m_pPackageBuffer->Data() + m_pPackageBuffer->Length(); }
  // Takes a reference to buffer and releases the one held before.
  void ReplaceBuffer(CPackageBuffer* buffer);

  CPackageBuffer* m_pPackageBuffer;
  char* m_pHead;
  char* m_pTail;
  int m_nRefCount;
  int m_nReserve;
};

#endif
