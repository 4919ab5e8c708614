// Heap memory that is never given back: blocks handed out here live until
// the process ends, whatever happens to the object that asked for them.
#ifndef QDXC_UTILITY_PERMANENTMEMORY_H
#define QDXC_UTILITY_PERMANENTMEMORY_H

#include <cstddef>

// A block of size bytes aligned as malloc aligns, or null when the heap
// refuses. Every block stays linked from one process-wide chain, so it stays
// reachable (and leak checkers see it as kept on purpose).
void* AllocatePermanent(size_t size);

#endif
