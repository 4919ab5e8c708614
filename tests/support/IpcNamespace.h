// Moves the calling process into a System V IPC namespace of its own, so
// that the shared-memory segments it makes or finds are private to it and
// vanish with it. Call it in a child process (RunInChild).
#ifndef QDXC_TESTS_SUPPORT_IPCNAMESPACE_H
#define QDXC_TESTS_SUPPORT_IPCNAMESPACE_H

// False when the system refuses (no privilege to create namespaces); the
// process then stays where it was and must not touch shared memory.
bool EnterPrivateIpcNamespace();

#endif
