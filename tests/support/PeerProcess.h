// A real peer program (a TLS server, a SOCKS proxy...) that a test starts on
// loopback and ends with the test. Its standard output and standard error go
// to one log file; it dies with the thread that started it, so a crashed
// test leaves no peer behind.
#ifndef QDXC_TESTS_SUPPORT_PEERPROCESS_H
#define QDXC_TESTS_SUPPORT_PEERPROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

// The full path of program, searched in PATH and the system's sbin folders;
// empty when it is not installed.
std::string FindProgram(const std::string& program);

// A loopback TCP port that was free a moment ago.
int FreeLoopbackPort();

// Tries to connect to 127.0.0.1:port.
bool LoopbackPortAccepts(int port);

class PeerProcess {
 public:
  PeerProcess() = default;
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // Starts argv[0] (a full path) in a process group of its own, with its
  // output to logPath; false with *error set when it cannot be started.
  bool Start(const std::vector<std::string>& argv, const std::string& logPath, std::string* error);
  // Waits up to timeoutMs until the log holds text; the log's content
  // then, or empty when it did not come (or the peer ended).
  std::string WaitForLog(const std::string& text, int timeoutMs);
  // Waits up to timeoutMs until the peer accepts connections on port.
  bool WaitForPort(int port, int timeoutMs);
  // Ends the peer's process group and reaps it.
  void Stop();

  bool Running();
  std::string Log() const;

 private:
  pid_t m_pid = -1;
  std::string m_logPath;
};

#endif
