/*
 * Runs the loopback peers of the SOCKS tests: an echo server on its own thread, and the microsocks
 * or danted proxy as a child process. Both proxies go through Launch, which finds the program,
 * picks a port, asks a lambda for that port's arguments, starts the process and waits for the port
 * to accept.
 */
#include "support/SocksPeers.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <vector>

EchoFront::EchoFront() : m_listener(AF_INET) {
  // Without a listening descriptor no thread starts, so the destructor has nothing to join.
  if (m_listener.fd >= 0) {
    m_thread = std::thread([this] { Serve(); });
  }
}

EchoFront::~EchoFront() {
  // Serve checks m_stop between 20 ms polls, so the join waits about one poll plus any send or
  // receive in progress.
  m_stop = true;
  if (m_thread.joinable()) {
    m_thread.join();
  }
}

// One connection at a time, which is all the tests need.
void EchoFront::Serve() {
  while (!m_stop) {
    pollfd entry{m_listener.fd, POLLIN, 0};
    // The short poll timeout is what lets the loop notice m_stop.
    if (poll(&entry, 1, 20) != 1) {
      continue;
    }
    int connection = accept(m_listener.fd, nullptr, nullptr);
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
      // A peer close, a read error or a short send ends the connection; MSG_NOSIGNAL turns a send
      // to a closed peer into an error instead of SIGPIPE.
      if (got <= 0 || send(connection, buffer, static_cast<size_t>(got), MSG_NOSIGNAL) != got) {
        break;
      }
    }
    close(connection);
  }
}

// A port found free can be taken by another process before the proxy binds
// it (outside a private network namespace): a proxy that ends at once is
// tried again on another port.
std::string SocksProxy::Launch(const std::string& program, const std::string& package,
                               const ArgumentsForPort& argumentsFor) {
  std::string path = FindProgram(program);
  if (path.empty()) {
    return program + " is not installed (Debian package " + package +
           ", installed by tools/run-tests.sh)";
  }
  // The log, and danted's configuration and pid file, live in this directory.
  if (m_directory.path().empty()) {
    return "cannot make a temporary directory";
  }
  std::string error;
  for (int attempt = 0; attempt < 3; ++attempt) {
    m_port = FreeLoopbackPort();
    std::vector<std::string> arguments = argumentsFor(m_port);
    arguments.insert(arguments.begin(), path);
    // A process that cannot be started returns at once; only one that never accepts on its port is
    // tried again.
    if (!m_process.Start(arguments, m_directory.File(program + ".log"), &error)) {
      return error;
    }
    if (m_process.WaitForPort(m_port, 10000)) {
      return "";
    }
    // The log is read before Stop, so the message carries what the proxy printed.
    error = program + " did not start: " + m_process.Log();
    m_process.Stop();
  }
  // After three attempts, the last attempt's message is returned.
  return error;
}

std::string SocksProxy::StartMicrosocks(const std::string& user, const std::string& password) {
  return Launch("microsocks", "microsocks", [&](int port) {
    std::vector<std::string> arguments = {"-i", "127.0.0.1", "-p", std::to_string(port)};
    if (!user.empty()) {
      // Credentials are passed only with a user name; a password alone is ignored.
      arguments.insert(arguments.end(), {"-u", user, "-P", password});
    }
    return arguments;
  });
}

std::string SocksProxy::StartDante() {
  return Launch("danted", "dante-server", [&](int port) {
    // The configuration is rewritten on each attempt, since it names that attempt's port.
    std::string config = m_directory.File("danted.conf");
    std::ofstream out(config);
    out << "logoutput: stderr\n"
        << "internal: 127.0.0.1 port = " << port << "\n"
        << "external: 127.0.0.1\n"
        << "clientmethod: none\n"
        << "socksmethod: none\n";
    // The user lines are written only when the test runs as root.
    if (geteuid() == 0) {
      out << "user.privileged: root\nuser.unprivileged: nobody\n";
    }
    out << "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
        << "socks pass { from: 127.0.0.0/8 to: 127.0.0.0/8 command: connect }\n"
        << "socks block { from: 0.0.0.0/0 to: 0.0.0.0/0 }\n";
    // The pid file goes into the temporary directory, so it is removed with it.
    return std::vector<std::string>{"-f", config, "-p", m_directory.File("danted.pid"), "-N", "1"};
  });
}
