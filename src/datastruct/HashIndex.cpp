/*
 * Sizes a bucket table to a prime and keeps its 16-byte buckets as units of a fixed-unit pool,
 * 4096 to a block. A freshly built pool hands its units out in address order, so bucket i is the
 * unit with id i. A reused pool keeps the buckets it already holds.
 */
#include "datastruct/HashIndex.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "datastruct/FixMem.h"
#include "utility/Stop.h"

namespace {

const int kBucketSize = 16;
const int kBucketsPerBlock = 4096;

// The classic hash-table primes, each roughly double the one before.
const uint64_t __stl_prime_list[] = {
    53ULL,        97ULL,         193ULL,        389ULL,        769ULL,       1543ULL,
    3079ULL,      6151ULL,       12289ULL,      24593ULL,      49157ULL,     98317ULL,
    196613ULL,    393241ULL,     786433ULL,     1572869ULL,    3145739ULL,   6291469ULL,
    12582917ULL,  25165843ULL,   50331653ULL,   100663319ULL,  201326611ULL, 402653189ULL,
    805306457ULL, 1610612741ULL, 3221225473ULL, 4294967291ULL,
};

// Sizes compare unsigned, so a negative size asks for more than any prime.
int BucketCountFor(int size) {
  // Widening through uint32_t turns a negative size into a huge one: -1 becomes 4294967295, which
  // no prime reaches, so the loop ends in the error.
  uint64_t wanted = static_cast<uint32_t>(size);
  for (uint64_t prime : __stl_prime_list) {
    if (prime >= wanted) {
      // A prime above INT_MAX cannot be returned as int; for example, size 2000000000 first
      // reaches 3221225473 and stops here.
      if (prime > static_cast<uint64_t>(INT_MAX)) {
        break;
      }
      return static_cast<int>(prime);
    }
  }
  QDXC_RUNTIME_ERROR("Too large hash size");
}

}  // namespace

CHashIndex::CHashIndex(int size, IMemoryAllocator* allocator, bool reuse, int reuseId, int readOnly)
    : m_pool(nullptr), m_bucketCount(BucketCountFor(size)) {
  m_pool = new CFixMem(kBucketSize, kBucketsPerBlock, allocator, reuse, reuseId, readOnly, 1);
  // A taken-over pool already holds the buckets in use, so they are left as they are.
  if (!reuse) {
    init();
  }
}

CHashIndex::~CHashIndex() { delete m_pool; }

void CHashIndex::init() {
  for (int i = 0; i < m_bucketCount; i++) {
    memset(m_pool->alloc(), 0, kBucketSize);
  }
}

// The pool returns null for an id not in use and stops on an id outside the pool.
void** CHashIndex::GetBucket(int index) { return static_cast<void**>(m_pool->getObject(index)); }
