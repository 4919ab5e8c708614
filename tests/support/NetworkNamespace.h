// Moves the calling thread (and the threads it creates afterwards) into a
// network namespace of its own with only the loopback interface up, so that
// a test's sockets cannot reach or be reached from any other address.
#ifndef QDXC_TESTS_SUPPORT_NETWORKNAMESPACE_H
#define QDXC_TESTS_SUPPORT_NETWORKNAMESPACE_H

// False when the system refuses (no privilege to create namespaces); the
// thread then stays where it was.
bool EnterPrivateNetworkNamespace();

#endif
