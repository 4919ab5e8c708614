/*
 * Runs a program found by bare name in fixed system directories through posix_spawn, without a
 * shell, and captures its standard output through a pipe. RunSystemProgram resolves the path,
 * creates the pipe, spawns the child with standard output on the pipe's write end, closes that
 * end, reads up to the limit, closes the read end and then reaps the child.
 */
#include "clientdatacollect/linux/ProgramRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Searched in this order, and the first executable match wins, so the sbin directories take
// precedence over the bin ones.
const char* const kSystemDirectories[] = {"/usr/sbin", "/sbin", "/usr/bin", "/bin"};

// The child starts with default signal handling for SIGPIPE (so it ends when
// the reader stops early) and no blocked signals, whatever this process set.
bool SetUpAttributes(posix_spawnattr_t* attributes) {
  sigset_t none;
  sigset_t pipe;
  sigemptyset(&none);
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  // The mask and default values set here take effect only because the matching
  // POSIX_SPAWN_SETSIGMASK and POSIX_SPAWN_SETSIGDEF flags are also set.
  return posix_spawnattr_setsigmask(attributes, &none) == 0 &&
         posix_spawnattr_setsigdefault(attributes, &pipe) == 0 &&
         posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
}

// Standard output to the pipe's write end; every descriptor from 3 up closed.
bool SetUpDescriptors(posix_spawn_file_actions_t* actions, int writeEnd) {
  return posix_spawn_file_actions_adddup2(actions, writeEnd, STDOUT_FILENO) == 0 &&
         posix_spawn_file_actions_addclosefrom_np(actions, 3) == 0;
}

pid_t Spawn(const char* path, const char* const* argv, int writeEnd) {
  static const char* const kEnvironment[] = {"LC_ALL=C", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    return -1;
  }
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  pid_t pid = -1;
  // Any failing step yields -1, so callers only need to test pid < 0; both spawn objects are
  // destroyed on every path once their init succeeded.
  if (!SetUpDescriptors(&actions, writeEnd) || !SetUpAttributes(&attributes) ||
      posix_spawn(&pid, path, &actions, &attributes, const_cast<char* const*>(argv),
                  const_cast<char* const*>(kEnvironment)) != 0) {
    pid = -1;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void ReadAtMost(int fd, std::string* output, size_t limit) {
  char chunk[4096];
  while (output->size() < limit) {
    // Asks for the smaller of what remains and 4096. For example, limit 5000 on an empty output
    // reads up to 4096 bytes, then at most 904; bytes already in output count toward the limit.
    size_t want = limit - output->size() < sizeof chunk ? limit - output->size() : sizeof chunk;
    ssize_t got = read(fd, chunk, want);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return;
    }
    output->append(chunk, static_cast<size_t>(got));
  }
}

void WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool FindSystemProgram(const char* name, char* path, size_t room) {
  if (name == nullptr || name[0] == '\0' || strchr(name, '/') != nullptr) {
    return false;
  }
  for (const char* directory : kSystemDirectories) {
    int length = snprintf(path, room, "%s/%s", directory, name);
    // A truncated path, whose length is not below room, is skipped and the next directory is
    // tried.
    if (length > 0 && static_cast<size_t>(length) < room && access(path, X_OK) == 0) {
      return true;
    }
  }
  return false;
}

int RunSystemProgram(const char* const* argv, std::string* output, size_t limit) {
  char path[256];
  if (argv == nullptr) {
    return kProgramNotStarted;
  }
  if (!FindSystemProgram(argv[0], path, sizeof path)) {
    return kProgramMissing;
  }
  // Close-on-exec, so that no child that another thread starts meanwhile
  // holds the pipe open.
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    return kProgramNotStarted;
  }
  pid_t pid = Spawn(path, argv, ends[1]);
  // The parent must drop its write end, or read would never see end of file after the child exits.
  close(ends[1]);
  if (pid < 0) {
    close(ends[0]);
    return kProgramNotStarted;
  }
  ReadAtMost(ends[0], output, limit);
  // Closing the read end before waiting means a child still writing past the limit gets SIGPIPE
  // and ends, instead of blocking on a full pipe and leaving waitpid hanging.
  close(ends[0]);
  WaitFor(pid);
  return kProgramRan;
}
