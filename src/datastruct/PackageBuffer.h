// The reference-counted byte store that packages share as they pass up and
// down a protocol stack.
#ifndef QDXC_DATASTRUCT_PACKAGEBUFFER_H
#define QDXC_DATASTRUCT_PACKAGEBUFFER_H

class CPackageBuffer {
 public:
  // Allocates size bytes (contents undefined); freed with the buffer.
  explicit CPackageBuffer(int size);
  // Wraps the caller's bytes, which the buffer never frees.
  CPackageBuffer(char* data, int length);
  CPackageBuffer(const CPackageBuffer&) = delete;
  CPackageBuffer& operator=(const CPackageBuffer&) = delete;

  void AddRef() { m_nRefCount++; }
  // Drops one reference; the last one destroys the buffer.
  void Release();

  char* Data() const { return m_pData; }
  int Length() const { return m_nLength; }
  int GetRefCount() const { return m_nRefCount; }
  bool IsOwned() const { return m_bOwned; }

 protected:
  // Buffers live on the heap and end with their last Release.
  virtual ~CPackageBuffer();

 private:
  char* m_pData;
  int m_nLength;
  int m_nRefCount;
  bool m_bOwned;
};

#endif
