// A plain UDP socket bound to an ephemeral port on 127.0.0.1, standing for a
// front or a foreign sender in the transport tests.
#ifndef QDXC_TESTS_SUPPORT_UDPLOOPBACKPEER_H
#define QDXC_TESTS_SUPPORT_UDPLOOPBACKPEER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

class CUdpLoopbackPeer {
 public:
  CUdpLoopbackPeer() {
    m_descriptor = socket(AF_INET, SOCK_DGRAM, 0);
    m_address.sin_family = AF_INET;
    m_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_descriptor, reinterpret_cast<sockaddr*>(&m_address), sizeof m_address);
    socklen_t size = sizeof m_address;
    getsockname(m_descriptor, reinterpret_cast<sockaddr*>(&m_address), &size);
  }
  ~CUdpLoopbackPeer() { close(m_descriptor); }
  CUdpLoopbackPeer(const CUdpLoopbackPeer&) = delete;
  CUdpLoopbackPeer& operator=(const CUdpLoopbackPeer&) = delete;

  int Port() const { return ntohs(m_address.sin_port); }
  const sockaddr_in& Address() const { return m_address; }
  std::string Location() const { return "udpp://127.0.0.1:" + std::to_string(Port()); }

  void SendTo(const sockaddr_in& to, const std::string& bytes) {
    sendto(m_descriptor, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
           sizeof to);
  }
  // The next datagram (waiting up to 2 s) and its sender; empty on time-out.
  std::string Receive(sockaddr_in* from = nullptr) {
    if (!WaitReadable(m_descriptor)) {
      return std::string();
    }
    char buffer[2048];
    sockaddr_in sender{};
    socklen_t size = sizeof sender;
    ssize_t n = recvfrom(m_descriptor, buffer, sizeof buffer, 0,
                         reinterpret_cast<sockaddr*>(&sender), &size);
    if (from != nullptr) {
      *from = sender;
    }
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }

  // Whether a descriptor has input within 2 s (loopback datagrams normally
  // arrive before the send returns).
  static bool WaitReadable(int descriptor) {
    pollfd entry{descriptor, POLLIN, 0};
    return poll(&entry, 1, 2000) == 1;
  }

 private:
  int m_descriptor;
  sockaddr_in m_address{};
};

#endif
