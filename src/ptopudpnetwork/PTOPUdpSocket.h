// Socket settings shared by the client and the server of the peer-to-peer
// UDP transport.
#ifndef QDXC_PTOPUDPNETWORK_PTOPUDPSOCKET_H
#define QDXC_PTOPUDPNETWORK_PTOPUDPSOCKET_H

// Receive and send buffers of both socket kinds.
constexpr int kPTOPUdpSocketBufferSize = 1048576;

// Sets SO_RCVBUF and SO_SNDBUF to kPTOPUdpSocketBufferSize.
void SetPTOPUdpBufferSizes(int descriptor);

#endif
