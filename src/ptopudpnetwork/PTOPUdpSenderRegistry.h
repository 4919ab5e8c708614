// The state that a peer-to-peer UDP server shares with its channels: the
// bound socket and the registry of the senders that have a channel. It lives
// until the server and the last of its channels are gone, so a channel that
// outlives its server neither reaches a freed server nor a descriptor number
// that the system has handed out again.
#ifndef QDXC_PTOPUDPNETWORK_PTOPUDPSENDERREGISTRY_H
#define QDXC_PTOPUDPNETWORK_PTOPUDPSENDERREGISTRY_H

#include <netinet/in.h>

#include <map>
#include <string>

#include "event/Mutex.h"

class CPTOPUdpSenderRegistry {
 public:
  // Takes over the socket, which is closed with the registry.
  explicit CPTOPUdpSenderRegistry(int descriptor);
  ~CPTOPUdpSenderRegistry();
  CPTOPUdpSenderRegistry(const CPTOPUdpSenderRegistry&) = delete;
  CPTOPUdpSenderRegistry& operator=(const CPTOPUdpSenderRegistry&) = delete;

  // Registers a sender that has no channel yet and prints
  // "create peer-to-peer channel ok <key>"; false for a sender already
  // registered and for the address 0.0.0.0 (nothing was pending).
  bool Register(const sockaddr_in& sender);
  // Forgets a registered sender and prints
  // "remove peer-to-peer channel ok <key>".
  void Remove(const sockaddr_in& sender);
  // Forgets every sender.
  void Clear();

  int GetDescriptor() const { return m_descriptor; }

  // "<dotted address>:<port>", the registry's key of a sender.
  static std::string KeyOf(const sockaddr_in& sender);

 private:
  int m_descriptor;
  CSpinLock m_lock;
  // key -> the port as the socket address holds it (network byte order)
  std::map<std::string, unsigned short> m_senders;
};

#endif
