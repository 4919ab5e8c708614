/*
 * Keeps, under a spin lock, the set of senders that hold a channel on a server's socket, keyed by
 * address text. The registry also owns that socket and closes it when destroyed.
 */
#include "ptopudpnetwork/PTOPUdpSenderRegistry.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>

CPTOPUdpSenderRegistry::CPTOPUdpSenderRegistry(int descriptor) : m_descriptor(descriptor) {}

CPTOPUdpSenderRegistry::~CPTOPUdpSenderRegistry() {
  // Cleared under the lock before the socket closes.
  Clear();
  close(m_descriptor);
}

std::string CPTOPUdpSenderRegistry::KeyOf(const sockaddr_in& sender) {
  char address[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &sender.sin_addr, address, sizeof address);
  // Eight extra bytes fit ":65535" and the terminator.
  char key[INET_ADDRSTRLEN + 8];
  snprintf(key, sizeof key, "%s:%d", address, ntohs(sender.sin_port));
  return key;
}

bool CPTOPUdpSenderRegistry::Register(const sockaddr_in& sender) {
  const std::string key = KeyOf(sender);
  {
    CLockGuard<CSpinLock> guard(m_lock);
    if (key.compare(0, 8, "0.0.0.0:") == 0 || m_senders.count(key) != 0) {
      return false;
    }
    m_senders[key] = sender.sin_port;
  }
  // Printed after the lock is released.
  printf("create peer-to-peer channel ok %s\n", key.c_str());
  return true;
}

void CPTOPUdpSenderRegistry::Remove(const sockaddr_in& sender) {
  const std::string key = KeyOf(sender);
  CLockGuard<CSpinLock> guard(m_lock);
  if (m_senders.erase(key) != 0) {
    printf("remove peer-to-peer channel ok %s\n", key.c_str());
  }
}

void CPTOPUdpSenderRegistry::Clear() {
  CLockGuard<CSpinLock> guard(m_lock);
  m_senders.clear();
}
