// A pool of equal-sized units carved from blocks of a region allocator. The
// pool keeps its header, a used-unit bitmap per block and its free list
// inside the blocks, so a pool in a reusable region can be taken over again
// by a later pool object of the same geometry. Every unit has a stable id:
// block index x units per block + index in the block.
#ifndef QDXC_DATASTRUCT_FIXMEM_H
#define QDXC_DATASTRUCT_FIXMEM_H

#include <cstdio>
#include <vector>

#include "utility/BaseObject.h"

class IMemoryAllocator;

class CFixMem : public CBaseObject {
 public:
  // Units of unitSize bytes (rounded up to a multiple of 8), maxUnit per
  // block (at least minUnit). reuseId names the allocator block of the
  // first block: -1 lets the allocator choose when not reusing; when
  // reusing it must name the first block of an existing pool.
  CFixMem(int unitSize, int maxUnit, IMemoryAllocator* allocator, bool reuse, int reuseId,
          int readOnly, int minUnit);
  // Frees only the object's own list of blocks; the blocks stay in the region.
  ~CFixMem() override;
  CFixMem(const CFixMem&) = delete;
  CFixMem& operator=(const CFixMem&) = delete;

  bool isA(const char* typeName) const override;
  void output(CLogger* logger, int indent = 0) override;
  const char* getType() const override;

  // A unit now in use (never null); adds a block when none is free.
  virtual void* alloc();
  // Returns a unit in use to the front of the free list; anything that is
  // not a unit in use is a design-error stop.
  virtual void free(const void* unit);
  // Makes every unit free, the free list running through the blocks in
  // address order.
  virtual void freeAll();
  virtual int getCount();
  // Iteration over the units in use, in ascending id order.
  virtual void* getFirst();
  virtual void* getNext();
  virtual void endGet();
  // The unit with this id when it is in use, else null; an id outside the
  // pool is a design-error stop.
  virtual void* getObject(int id);
  // Announces a changed unit; a read-only pool stops.
  virtual void updateObject(const void* unit);
  virtual void* getStartAddress();
  virtual int getMemoryBlockID();
  // True when p is exactly the start of a unit of the block holding it.
  virtual bool checkAddress(const void* p);

  // Frees the count units whose ids follow one another from first's id on.
  void free(const void* first, int count);
  int* GetCountPtr();
  // The unit id of an address (block found by binary search).
  int GetBlockID(const void* p);
  // Builds block 0 (at construction) or adds a further block under an
  // automatic allocator id; a further block's first unit becomes the head
  // of the free list unless keepHead is set.
  void InitialMemoryBlock(int blockIndex, bool reuse, int id, bool keepHead);
  bool GetBlockUsedState(int id);
  bool GetBlockUsedState(const void* p);
  void SetBlockUsedState(int id, bool used);
  void SetBlockUsedState(const void* p, bool used);
  void IncreaseUseCount(const void* unit);
  void DecreaseUseCount(const void* unit);
  // The allocator block id last used (the newest block's).
  int GetReuseID() const { return m_reuseId; }
  void dump(FILE* file);

 private:
  struct THeader;
  THeader* Header() const;
  // Index of the block holding p: the greatest first unit not above p.
  int getIDByAddress(const void* p) const;
  char* RequestBlock(long long size, int& id, bool reuse);
  void BuildFirstBlock(int id);
  void TakeOverFirstBlock(int id);
  void AddBlock();
  // Links the units of block (first unit given) in address order; the last
  // links to next.
  void ChainUnits(char* firstUnit, char* next);
  unsigned char* BitmapOf(int blockIndex) const;
  char* UnitAt(int id) const;
  int Capacity() const;

  char* m_header;
  std::vector<char*> myMemory;  // first unit of every block, in block order
  int m_lastId;                 // -2: no iteration, -1: before the first unit
  int m_readOnly;
  int m_idBound;  // iteration stops here: one past the highest id set in use
  unsigned char* m_firstBitmap;
  int m_bitmapLength;
  int m_unitSize;
  int m_maxUnit;
  int m_memoryBlockId;
  IMemoryAllocator* m_allocator;
  int m_reuseId;
  int m_roundedSize;
};

#endif
