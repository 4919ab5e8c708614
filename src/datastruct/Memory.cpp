/*
 * Hands out pieces by moving a free pointer through the current permanent block. When the rest of
 * that block is too short, the rest is abandoned and a new block is taken. dup copies bytes into
 * such a piece, and stringMemory is one shared instance built at static initialisation.
 */
#include "datastruct/Memory.h"

#include <cstdlib>
#include <cstring>

#include "utility/Logger.h"
#include "utility/PermanentMemory.h"
#include "utility/Stop.h"

CMemory stringMemory(10240);

CMemory::CMemory(int blockSize) : m_blockSize(blockSize), m_block(nullptr), m_next(nullptr) {
  newBlock();
}

CMemory::~CMemory() = default;

bool CMemory::isA(const char* typeName) const {
  return strcmp(typeName, "CMemory") == 0 || CBaseObject::isA(typeName);
}

const char* CMemory::getType() const { return "CMemory"; }

void CMemory::output(CLogger* logger, int indent) {
  checkType("CMemory", __FILE__, __LINE__);
  logger->output(indent, 0, "CMemory:block_size=%d,offset=%d", m_blockSize,
                 static_cast<int>(m_next - m_block));
}

void CMemory::newBlock() {
  // Never freed: the pieces handed out live until the process ends.
  m_block = static_cast<char*>(
      AllocatePermanent(m_blockSize > 0 ? static_cast<size_t>(m_blockSize) : 1));
  if (m_block == nullptr) {
    QDXC_RUNTIME_ERROR("No enough memory");
  }
  m_next = m_block;
}

char* CMemory::alloc(int length) {
  checkType("CMemory", __FILE__, __LINE__);
  // A negative length would move the free address back over earlier pieces.
  if (length > m_blockSize || length < 0) {
    QDXC_DESIGN_ERROR("too large single memory alloc");
  }
  // For example, with blocks of 10,240 bytes and the offset at 10,200, a request for 100 finds 40
  // bytes left, so a new block starts and the piece is its first 100 bytes; the 40 bytes stay
  // unused.
  if (m_blockSize - (m_next - m_block) < length) {
    newBlock();
  }
  char* piece = m_next;
  m_next += length;
  return piece;
}

char* CMemory::dup(const char* source, int length) {
  char* copy = alloc(length);
  if (length > 0) {
    memcpy(copy, source, static_cast<size_t>(length));
  }
  return copy;
}

char* CMemory::dup(const char* text) { return dup(text, static_cast<int>(strlen(text)) + 1); }
