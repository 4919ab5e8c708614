// A bump allocator over large heap blocks: pieces are laid back to back
// without alignment and never given back, so every piece lives until the
// process ends. stringMemory keeps the texts of the configuration items.
#ifndef QDXC_DATASTRUCT_MEMORY_H
#define QDXC_DATASTRUCT_MEMORY_H

#include "utility/BaseObject.h"

class CMemory : public CBaseObject {
 public:
  // Takes the first block.
  explicit CMemory(int blockSize);
  // Frees nothing: the pieces stay valid.
  ~CMemory() override;
  CMemory(const CMemory&) = delete;
  CMemory& operator=(const CMemory&) = delete;

  bool isA(const char* typeName) const override;
  const char* getType() const override;
  // "CMemory:block_size=%d,offset=%d" at level 0.
  void output(CLogger* logger, int indent = 0) override;

  // length bytes from the current block, or from a new one when it has too
  // few left. A length above the block size, or a negative one, is a
  // design-error stop.
  char* alloc(int length);
  char* dup(const char* source, int length);
  // A copy of text with its terminating zero.
  char* dup(const char* text);
  // A fresh block; a refused heap is a runtime-error stop.
  void newBlock();

 private:
  int m_blockSize;
  char* m_block;
  char* m_next;
};

// The process's string memory, blocks of 10,240 bytes. Not locked.
extern CMemory stringMemory;

#endif
