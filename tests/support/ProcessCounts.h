// What the process holds, for tests that check that a run gave back what it
// took: open descriptors and threads, read from /proc/self. Compare a count
// only with another count made the same way.
#ifndef QDXC_TESTS_SUPPORT_PROCESSCOUNTS_H
#define QDXC_TESTS_SUPPORT_PROCESSCOUNTS_H

// Open descriptors of the process (the one that reads the list included).
int OpenDescriptorCount();
// Threads of the process.
int ThreadCount();

#endif
