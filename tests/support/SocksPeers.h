// The real peers of the SOCKS tests, all on loopback: an echo server that
// stands for a front, and the proxies microsocks and dante (danted), started
// with generated settings in a temporary directory.
#ifndef QDXC_TESTS_SUPPORT_SOCKSPEERS_H
#define QDXC_TESTS_SUPPORT_SOCKSPEERS_H

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/PeerProcess.h"
#include "support/TempDirectory.h"
#include "tcpnetwork/LoopbackPeer.h"

// Accepts connections on 127.0.0.1 and sends back what each one sends.
class EchoFront {
 public:
  EchoFront();
  ~EchoFront();
  EchoFront(const EchoFront&) = delete;
  EchoFront& operator=(const EchoFront&) = delete;

  int port() const { return m_listener.port; }

 private:
  void Serve();

  LoopbackListener m_listener;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

class SocksProxy {
 public:
  // microsocks, with user name and password when user is not empty; empty
  // text, or why it did not start.
  std::string StartMicrosocks(const std::string& user = "", const std::string& password = "");
  // danted speaking SOCKS 4 and 5 without authentication.
  std::string StartDante();
  int port() const { return m_port; }
  std::string Log() const { return m_process.Log(); }

 private:
  using ArgumentsForPort = std::function<std::vector<std::string>(int port)>;
  std::string Launch(const std::string& program, const std::string& package,
                     const ArgumentsForPort& argumentsFor);

  TempDirectory m_directory;
  PeerProcess m_process;
  int m_port = 0;
};

#endif
