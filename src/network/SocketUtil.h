// Small socket helpers shared by the transports.
#ifndef QDXC_NETWORK_SOCKETUTIL_H
#define QDXC_NETWORK_SOCKETUTIL_H

// Switches a socket to non-blocking mode (FIONBIO), repeating the request
// while it is interrupted; false on any other failure.
bool SetNonBlocking(int descriptor);

// A socket that the system handed out as descriptor 0, 1 or 2 (a process
// started with those closed) is moved above 2: the reactor never watches
// descriptor 0, and diagnostics written to standard output or error must not
// land in a session. The copy is close-on-exec, as every library socket is.
// Returns the descriptor to use; on failure the socket is left where it is.
int MoveAboveStandardDescriptors(int descriptor);

// Binds an IPv4 socket to port on every local address, with SO_REUSEADDR
// set first so a restarted server gets its port back; false if bind fails.
bool BindToAnyAddress(int descriptor, int port);

// Sets TCP_NODELAY; a failure is reported with perror and otherwise ignored.
void SetNoDelay(int descriptor);

#endif
