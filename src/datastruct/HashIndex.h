// The bucket table of a hash index, kept in a fixed-unit pool so that it can
// live in a reusable region and be taken over again. The table has a prime
// number of 16-byte buckets; bucket i is the pool's unit with id i.
#ifndef QDXC_DATASTRUCT_HASHINDEX_H
#define QDXC_DATASTRUCT_HASHINDEX_H

class CFixMem;
class IMemoryAllocator;

class CHashIndex {
 public:
  // The bucket count is the first prime of the table not below size; a size
  // whose prime does not fit a 32-bit count (or a negative one) is a
  // runtime-error stop. Unless reusing, the buckets are set up at once.
  CHashIndex(int size, IMemoryAllocator* allocator, bool reuse, int reuseId, int readOnly);
  virtual ~CHashIndex();
  CHashIndex(const CHashIndex&) = delete;
  CHashIndex& operator=(const CHashIndex&) = delete;

  // Takes the buckets from the pool in id order and zeroes both words.
  void init();

  int GetBucketCount() const { return m_bucketCount; }
  // The two words of bucket index (0 .. bucket count - 1).
  void** GetBucket(int index);
  CFixMem* GetPool() const { return m_pool; }

 private:
  CFixMem* m_pool;
  int m_bucketCount;
};

#endif
