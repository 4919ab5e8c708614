/*
 * Provides live peers for the SOCKS transport tests. EchoFront listens on an ephemeral loopback
 * TCP port and, from a background thread, sends each received chunk back on the same connection.
 * SocksProxy starts an installed microsocks or dante on a free loopback port, with its log and
 * configuration in a temporary directory. Launch is the shared path for both proxies: it finds the
 * program, starts it and waits until its port accepts connections, returning an empty string on
 * success or the reason it could not.
 */
#include "socksnetwork/SocksPeers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <vector>

EchoFront::EchoFront() {
  m_listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // Binding to port 0 lets the kernel choose; getsockname reads the chosen port back. On any
  // failure the constructor returns before setting m_port or starting the thread.
  if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(m_listener, 16) != 0 ||
      getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return;
  }
  m_port = ntohs(address.sin_port);
  m_thread = std::thread([this] { Serve(); });
}

EchoFront::~EchoFront() {
  // The serving loops poll with 20 ms timeouts, so the thread sees m_stop within about that long
  // and the join does not hang.
  m_stop = true;
  if (m_thread.joinable()) {
    m_thread.join();
  }
  close(m_listener);
}

// One connection at a time, which is all the tests need.
void EchoFront::Serve() {
  while (!m_stop) {
    pollfd entry{m_listener, POLLIN, 0};
    // Polling instead of blocking in accept lets the loop check m_stop every 20 ms.
    if (poll(&entry, 1, 20) != 1) {
      continue;
    }
    int connection = accept(m_listener, nullptr, nullptr);
    if (connection < 0) {
      continue;
    }
    char buffer[4096];
    while (!m_stop) {
      pollfd data{connection, POLLIN, 0};
      if (poll(&data, 1, 20) != 1) {
        continue;
      }
      ssize_t got = recv(connection, buffer, sizeof buffer, 0);
      // End of stream, a receive error or a short send ends this connection and returns to
      // accepting.
      if (got <= 0 || send(connection, buffer, static_cast<size_t>(got), MSG_NOSIGNAL) != got) {
        break;
      }
    }
    close(connection);
  }
}

std::string SocksProxy::Launch(const std::string& program, const std::string& package,
                               std::vector<std::string> arguments) {
  // An empty path means the program was not found; the message names the package that provides it.
  std::string path = FindProgram(program);
  if (path.empty()) {
    return program + " is not installed (Debian package " + package +
           ", installed by tools/run-tests.sh)";
  }
  if (m_directory.path().empty()) {
    return "cannot make a temporary directory";
  }
  // The program path becomes the first argument, ahead of the caller's.
  arguments.insert(arguments.begin(), path);
  std::string error;
  if (!m_process.Start(arguments, m_directory.File(program + ".log"), &error)) {
    return error;
  }
  // Starting is not enough: the proxy must be listening on m_port within the WaitForPort limit,
  // otherwise its log is returned as the reason.
  if (!m_process.WaitForPort(m_port, 10000)) {
    return program + " did not start: " + m_process.Log();
  }
  return "";
}

std::string SocksProxy::StartMicrosocks(const std::string& user, const std::string& password) {
  m_port = FreeLoopbackPort();
  std::vector<std::string> arguments = {"-i", "127.0.0.1", "-p", std::to_string(m_port)};
  if (!user.empty()) {
    // Credentials are passed only when a user is given, so an empty user gives an open proxy.
    arguments.insert(arguments.end(), {"-u", user, "-P", password});
  }
  return Launch("microsocks", "microsocks", arguments);
}

std::string SocksProxy::StartDante() {
  m_port = FreeLoopbackPort();
  std::string config = m_directory.File("danted.conf");
  std::ofstream out(config);
  out << "logoutput: stderr\n"
      << "internal: 127.0.0.1 port = " << m_port << "\n"
      << "external: 127.0.0.1\n"
      << "clientmethod: none\n"
      << "socksmethod: none\n";
  // When running as root, dante is given explicit users; otherwise those lines are left out.
  if (geteuid() == 0) {
    out << "user.privileged: root\nuser.unprivileged: nobody\n";
  }
  // Only clients and connects between loopback addresses pass; every other socks request is
  // blocked.
  out << "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
      << "socks pass { from: 127.0.0.0/8 to: 127.0.0.0/8 command: connect }\n"
      << "socks block { from: 0.0.0.0/0 to: 0.0.0.0/0 }\n";
  out.close();
  return Launch("danted", "dante-server",
                {"-f", config, "-p", m_directory.File("danted.pid"), "-N", "1"});
}
