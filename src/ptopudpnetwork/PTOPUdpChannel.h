// A peer-to-peer UDP association with one remote address: sends datagrams to
// the peer and reads only the peer's datagrams, one per read. A client
// channel owns its socket; a server channel shares its server's bound socket
// with the server's other channels.
#ifndef QDXC_PTOPUDPNETWORK_PTOPUDPCHANNEL_H
#define QDXC_PTOPUDPNETWORK_PTOPUDPCHANNEL_H

#include <netinet/in.h>

#include <memory>

#include "network/Channel.h"

class CPTOPUdpServer;
class CPTOPUdpSenderRegistry;

class CPTOPUdpChannel : public CChannel {
 public:
  // owner is null for a client channel. SO_BROADCAST is set on the socket,
  // so that the peer may be a broadcast address.
  CPTOPUdpChannel(int descriptor, const sockaddr_in& peer, CPTOPUdpServer* owner);
  // A server channel makes its server forget the peer.
  ~CPTOPUdpChannel() override;

  // The socket's connected peer; always empty, as the socket is never
  // connected.
  const char* GetRemoteName() override;

  const sockaddr_in& GetPeer() const { return m_peer; }
  bool IsServerChannel() const { return m_registry != nullptr; }

 protected:
  // One datagram of the peer, cut to size bytes: its length; 0 when nothing
  // of the peer's is pending; -1 for an empty datagram or an error. A client
  // channel drops a datagram of another sender; a server channel leaves it
  // for the channel of its sender.
  int ReadImp(int size, char* buffer) override;
  // One datagram to the peer.
  int WriteImp(int length, char* data) override;
  bool AvailableImp() override { return true; }
  // Closes a client channel's socket; a server's socket stays open.
  bool DisconnectImp() override;
  bool CheckConnectionImp() override { return true; }

 private:
  sockaddr_in m_peer;
  std::shared_ptr<CPTOPUdpSenderRegistry> m_registry;
  char m_remoteName[INET_ADDRSTRLEN];
};

#endif
