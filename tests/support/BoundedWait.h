// Bounded waits for the tests: a regression makes a wait fail with a
// message within seconds instead of hanging until the runner's time-out.
#ifndef QDXC_TESTS_SUPPORT_BOUNDEDWAIT_H
#define QDXC_TESTS_SUPPORT_BOUNDEDWAIT_H

#include <chrono>
#include <functional>
#include <thread>

// Polls condition every millisecond; false when it stayed false for
// timeoutMs.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

#endif
