/*
 * Forks a child that runs the given code with its standard output and standard error redirected
 * into two pipes. The parent reads both pipes until each reaches end of file, then reaps the child
 * and records whether it exited or was ended by a signal. A child still writing after sixty
 * seconds is killed, and five seconds after that the parent stops reading anyway.
 */
#include "support/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

// A child still writing after this long is killed, so that a hanging child
// fails its test within a minute instead of at the runner's time-out.
const auto kChildTimeLimit = std::chrono::seconds(60);

// Polls both pipes together so that a child filling one pipe never blocks while the parent waits
// on the other; open counts the pipes that have not yet reached end of file.
void DrainPipes(int outFd, int errFd, std::string& out, std::string& err, pid_t pid) {
  struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = 2;
  const auto deadline = std::chrono::steady_clock::now() + kChildTimeLimit;
  bool killed = false;
  while (open > 0) {
    const auto now = std::chrono::steady_clock::now();
    if (!killed && now > deadline) {
      kill(pid, SIGKILL);  // its pipes close as it ends
      killed = true;
    }
    if (killed && now > deadline + std::chrono::seconds(5)) {
      // Something the child started still holds a pipe.
      for (pollfd& entry : fds) {
        if (entry.fd >= 0) close(entry.fd);
      }
      return;
    }
    if (poll(fds, 2, 100) <= 0) {
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? out : err).append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

ChildResult RunInChild(const std::function<void()>& body) {
  int outPipe[2];
  int errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // Flushed before fork so that text still buffered in the parent is not copied into the child and
  // written a second time into its pipes.
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    close(outPipe[0]);
    close(outPipe[1]);
    close(errPipe[0]);
    close(errPipe[1]);
    body();
    fflush(stdout);
    fflush(stderr);
    _exit(0);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  ChildResult result;
  DrainPipes(outPipe[0], errPipe[0], result.out, result.err, pid);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signaled = true;
    result.signal = WTERMSIG(status);
  }
  return result;
}
