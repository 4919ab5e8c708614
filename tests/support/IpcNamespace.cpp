/*
 * Moves the caller into a new System V IPC namespace through unshare.
 */
#include "support/IpcNamespace.h"

#include <sched.h>

bool EnterPrivateIpcNamespace() { return unshare(CLONE_NEWIPC) == 0; }
