// Counts the heap allocations of the whole benchmark program: the global
// operator new is replaced by a counting one (malloc-backed).
#ifndef QDXC_BENCH_ALLOCATIONCOUNTER_H
#define QDXC_BENCH_ALLOCATIONCOUNTER_H

// Allocations through operator new since the program started.
long HeapAllocations();

#endif
