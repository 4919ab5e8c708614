/*
 * Frees its bytes in the destructor only when it allocated them; a wrapped caller array is only
 * pointed at. Release deletes the buffer once its count, which starts at one, falls to zero.
 */
#include "datastruct/PackageBuffer.h"

#include "utility/Stop.h"

CPackageBuffer::CPackageBuffer(int size)
    : m_pData(nullptr), m_nLength(size), m_nRefCount(1), m_bOwned(true) {
  if (size < 0) {
    QDXC_DESIGN_ERROR("negative package buffer size");
  }
  m_pData = new char[size];
}

CPackageBuffer::CPackageBuffer(char* data, int length)
    : m_pData(data), m_nLength(length), m_nRefCount(1), m_bOwned(false) {
  if (length < 0) {
    QDXC_DESIGN_ERROR("negative package buffer length");
  }
}

CPackageBuffer::~CPackageBuffer() {
  if (m_bOwned) {
    delete[] m_pData;
  }
}

void CPackageBuffer::Release() {
  if (--m_nRefCount <= 0) {
    delete this;
  }
}
