/*
 * Starts an external program as a child in its own process group, with standard input from
 * /dev/null and both output streams going to a log file. A test can then poll that log for
 * expected text, or poll a loopback port until it accepts. Running reaps the child once it has
 * ended. Stop ends the whole group, first with SIGTERM and then with SIGKILL after at most two
 * seconds, and the destructor calls Stop.
 */
#include "support/PeerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

using Clock = std::chrono::steady_clock;

// Calls done every few milliseconds until it is true or timeoutMs passed.
template <class Done>
bool PollUntil(int timeoutMs, Done done) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) {
      return true;
    }
    if (Clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

// Folders from PATH come first, then the fixed system folders; empty entries are skipped and the
// first executable match wins, and an empty string means none was found.
std::string FindProgram(const std::string& program) {
  const char* path = getenv("PATH");
  std::string folders = std::string(path != nullptr ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin";
  std::stringstream list(folders);
  std::string folder;
  while (std::getline(list, folder, ':')) {
    std::string candidate = folder + "/" + program;
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return "";
}

// Binding to port 0 makes the kernel pick a free port, which getsockname reads back; the result is
// 0 when the bind or the lookup fails.
int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

bool LoopbackPortAccepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(port);
  bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return accepted;
}

PeerProcess::~PeerProcess() { Stop(); }

bool PeerProcess::Start(const std::vector<std::string>& argv, const std::string& logPath,
                        std::string* error) {
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  // Both descriptors are close-on-exec, so the originals close at exec while the dup2 copies on 0,
  // 1 and 2 stay open in the program.
  int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (log < 0 || input < 0) {
    *error = "cannot open " + logPath;
    return false;
  }
  // Recorded before fork: if the parent dies before prctl takes effect, the child sees a different
  // parent and exits with 127 instead of running on without it.
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
      _exit(127);
    }
    // setpgid is called in both processes so that the group exists whichever process runs first,
    // which lets Stop's kill of -m_pid reach it.
    setpgid(0, 0);
    dup2(input, 0);
    dup2(log, 1);
    dup2(log, 2);
    execv(args[0], args.data());
    _exit(127);
  }
  close(log);
  close(input);
  if (pid < 0) {
    *error = "cannot fork for " + argv[0];
    return false;
  }
  setpgid(pid, pid);
  m_pid = pid;
  m_logPath = logPath;
  return true;
}

bool PeerProcess::Running() {
  if (m_pid <= 0) {
    return false;
  }
  int status = 0;
  // A reaped child resets m_pid to -1, so later calls to Running and Stop do nothing more.
  if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
    m_pid = -1;
    return false;
  }
  return true;
}

std::string PeerProcess::Log() const {
  std::ifstream in(m_logPath);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string PeerProcess::WaitForLog(const std::string& text, int timeoutMs) {
  std::string log;
  bool found = PollUntil(timeoutMs, [&] {
    log = Log();
    return log.find(text) != std::string::npos || !Running();
  });
  // The result is empty when the time ran out or the process ended without writing the text.
  return found && log.find(text) != std::string::npos ? log : "";
}

bool PeerProcess::WaitForPort(int port, int timeoutMs) {
  // The result is true only when the port accepts while the process still runs; a port that
  // accepts after the peer has ended does not count.
  return PollUntil(timeoutMs, [&] { return LoopbackPortAccepts(port) || !Running(); }) && Running();
}

void PeerProcess::Stop() {
  if (m_pid <= 0) {
    return;
  }
  kill(-m_pid, SIGTERM);
  // The leader is reaped only at the end: while it is a zombie its group id
  // cannot pass to another process.
  PollUntil(2000, [&] {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == m_pid;
  });
  // SIGKILL reaches group members that ignored SIGTERM or outlived the leader; only after that is
  // the leader reaped and m_pid cleared.
  kill(-m_pid, SIGKILL);
  waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}
