// Region allocators of the memory-database kit: one large region begins with
// a header and a block table, and hands out blocks of any size under small
// integer block ids. Blocks are never given back; a region kept in shared
// memory can be taken over again ("reuse") and its blocks found by id.
#ifndef QDXC_DATASTRUCT_MEMORYALLOCATOR_H
#define QDXC_DATASTRUCT_MEMORYALLOCATOR_H

#include <cstdint>

// Process-wide settings, shared by every allocator; each allocator
// constructor resets them to their defaults and then reads "MemorySize"
// (MiB) and "MaxBlockCount" from the process configuration when one is set.
extern uint64_t dwMemorySize;   // bytes of a region; 4 GiB by default
extern uint32_t maxBlockCount;  // entries of the block table; 131,072 by default

class CIntUsageMonitorIndex;
// The monitor indexes of the newest allocator: "MemoryDatabase" (MiB used
// of the region) and "MDBBlock" (the next-id hint of the block table), each
// reported every 20 seconds; both follow every new block.
extern CIntUsageMonitorIndex* pMemoryIndex;
extern CIntUsageMonitorIndex* pBlockCountIndex;

class IMemoryAllocator {
 public:
  virtual ~IMemoryAllocator();
  // With reuse: the block recorded under id (null when free or outside the
  // table). Without: a new block of size bytes under id, or under the first
  // free id from the next-id hint on when id is -1 (written back to id);
  // null when the id is taken or outside the table, or size is negative.
  virtual char* alloc(int size, int& id, bool reuse) = 0;
  // Obtains and prepares the region, afresh or as it stands (reuse).
  virtual void init(bool reuse) = 0;
};

// Region layout: the region's own address at initialisation (its validity
// mark), a 32-bit word 1, the 32-bit next-id hint, the free address, then
// maxBlockCount block addresses (0 for a free id), then the blocks back to
// back. Subclasses obtain the region and call init of this class.
class CMemoryAllocator : public IMemoryAllocator {
 public:
  CMemoryAllocator();

  char* alloc(int size, int& id, bool reuse) override;
  void init(bool reuse) override;

  int GetUseCount() const;
  void UpdateUseCount(int hint);
  char* GetEmptyAddress() const;
  void UpdateEmptyAddress(char* address);
  // True for a taken id and for any id outside the table.
  bool IsBlockUsed(int id) const;
  // True when the region's first word holds the region's own address.
  bool isValid() const;
  // Sets the two monitor values from this region's use.
  void writeLog();

  // Bytes before the first block: header and block table.
  static uint64_t HeaderSize();

 protected:
  char* m_regionStart;  // null until a subclass has obtained a region
  char* m_header;       // the region start once initialised
  char* m_regionEnd;

 private:
  char** Table() const;
  // False when a reused region's free address or a block-table entry
  // points outside its block area.
  bool ReusedHeaderPointsInside() const;
  int NextFreeId() const;
  char* NewBlock(int size, int id);
};

#endif
