/*
 * Finds a thread's kernel id with the gettid system call. It then polls the thread's /proc stat
 * state every 200 microseconds until the state reads as sleeping or the deadline passes.
 */
#include "support/ThreadState.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

pid_t CurrentThreadKernelId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

namespace {

// The state letter of /proc/self/task/<tid>/stat, which follows the
// parenthesised command name.
char ThreadStateOf(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The last ')' is searched for because the command name itself may contain parentheses. An
  // unreadable file leaves text empty and gives '?'.
  std::string::size_type close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) {
    return '?';
  }
  return text[close + 2];
}

}  // namespace

bool WaitUntilThreadSleeps(pid_t tid, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    // Only 'S', interruptible sleep, counts. A zero or negative timeout returns false without
    // looking.
    if (ThreadStateOf(tid) == 'S') {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}
