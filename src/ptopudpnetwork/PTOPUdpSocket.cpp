#include "ptopudpnetwork/PTOPUdpSocket.h"

#include <sys/socket.h>

// Requests 1 MiB for both the receive and send buffers of the socket.
void SetPTOPUdpBufferSizes(int descriptor) {
  int size = kPTOPUdpSocketBufferSize;
  setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  setsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}
