// Bounded waits on the socket of a SOCKS negotiation.
#ifndef QDXC_SOCKSNETWORK_SOCKSWAIT_H
#define QDXC_SOCKSNETWORK_SOCKSWAIT_H

#include <cstddef>

// Bits of a socket_ready result.
constexpr int kSocketReadable = 1;
constexpr int kSocketWritable = 2;
constexpr int kSocketError = 4;

// How long each step of a negotiation waits for the proxy, 30 seconds unless
// changed (tests use short waits).
constexpr int kSocksDefaultWaitMs = 30000;
int GetSocksWaitMs();
void SetSocksWaitMs(int milliseconds);

// Waits until readDescriptor is readable or writeDescriptor writable (-1:
// not watched; both are watched for error conditions). A negative time-out
// waits without limit, 0 only polls. Returns -1 on failure or with nothing
// to watch, 0 on time-out, else the bits of what is ready.
int socket_ready(int readDescriptor, int writeDescriptor, int timeoutMs);

// Reads exactly length bytes, waiting up to timeoutMs for each piece; 0 (and
// *received = length) when all came, -1 otherwise.
int blockread_all(int descriptor, char* buffer, int length, int* received, long timeoutMs);

// Wall-clock time in whole seconds, and the milliseconds between two such
// times.
long get_tvnow();
long get_tvdiff(long newer, long older);

// BSD strlcat: appends source within a buffer of size bytes in all, always
// terminates, and returns the length it tried to make.
size_t socks_strlcat(char* destination, const char* source, size_t size);

#endif
