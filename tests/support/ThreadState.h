// Lets a test wait until another thread of the process has gone to sleep in
// a blocking call (for example a sender waiting for its event).
#ifndef QDXC_TESTS_SUPPORT_THREADSTATE_H
#define QDXC_TESTS_SUPPORT_THREADSTATE_H

#include <sys/types.h>

// The kernel id of the calling thread.
pid_t CurrentThreadKernelId();

// Waits up to timeoutMs for the thread to be in the sleeping state; true
// when it got there.
bool WaitUntilThreadSleeps(pid_t tid, int timeoutMs);

#endif
