// A name server on loopback for the demo: to every client that connects it
// answers with one front, the demo front's IPv4 address and port (the
// name-server reply: a group of type 1 with one entry, the port
// little-endian), after the client's user information or half a second of
// silence, then closes the connection.
#ifndef QDXC_DEMO_DEMONAMESERVER_H
#define QDXC_DEMO_DEMONAMESERVER_H

#include <atomic>
#include <string>
#include <thread>

class CDemoNameServer {
 public:
  explicit CDemoNameServer(int frontPort);
  ~CDemoNameServer();
  CDemoNameServer(const CDemoNameServer&) = delete;
  CDemoNameServer& operator=(const CDemoNameServer&) = delete;

  bool Ready() const { return m_listenFd >= 0; }
  // "tcp://127.0.0.1:<port>".
  std::string Location() const;

 private:
  void Run();
  void Answer(int fd);

  int m_listenFd = -1;
  int m_port = 0;
  int m_frontPort;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

#endif
