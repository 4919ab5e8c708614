// A callback object that records what the user API calls, for the tests,
// and a bounded wait for conditions that other threads make true.
#ifndef QDXC_TESTS_USERAPI_RECORDINGSPI_H
#define QDXC_TESTS_USERAPI_RECORDINGSPI_H

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vorelqdxc/VorelQdxcUserSpi.h"

class CRecordingSpi : public CVorelQdxcUserSpi {
 public:
  // The hook runs before the call is recorded, so a waiter polling Has() sees the record only
  // after the hook has returned.
  void OnFrontDisconnected(int reason) override {
    if (m_onDisconnected) m_onDisconnected(reason);
    Record("OnFrontDisconnected " + std::to_string(reason));
  }
  void OnHeartBeatWarning(int seconds) override {
    Record("OnHeartBeatWarning " + std::to_string(seconds));
  }
  void OnRspUserLogin(kvq_vemi::CVorelQdxcRspUserLoginField* login,
                      kvq_vemi::CVorelQdxcRspInfoField* info, int requestId, bool last) override {
    // A null record is recorded as "null" and null info as -1; the bool becomes "0" or "1". For
    // example: "OnRspUserLogin null -1 5 1".
    Record("OnRspUserLogin " + std::string(login != nullptr ? login->TradingDay : "null") + " " +
           std::to_string(info != nullptr ? info->ErrorID : -1) + " " + std::to_string(requestId) +
           " " + std::to_string(last));
  }
  void OnRspError(kvq_vemi::CVorelQdxcRspInfoField* info, int requestId, bool last) override {
    Record("OnRspError " + std::string(info != nullptr ? std::to_string(info->ErrorID) : "null") +
           " " + std::to_string(requestId) + " " + std::to_string(last));
  }

  // Returns a copy taken under the lock, so a test can iterate it while callback threads keep
  // recording.
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
  }
  // Read without the mutex, so it is cheap to poll. Record increments it after the push, under the
  // same lock.
  int CallCount() const { return m_count.load(); }
  bool Has(const std::string& call) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::string& c : m_calls) {
      if (c == call) return true;
    }
    return false;
  }
  // Called with the reason when it is set; an empty function is skipped.
  std::function<void(int)> m_onDisconnected;

 private:
  void Record(const std::string& call) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(call);
    ++m_count;
  }
  std::mutex m_mutex;
  std::vector<std::string> m_calls;
  std::atomic<int> m_count{0};
};

// Polls pred every millisecond for up to timeoutMs.
inline bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000) {
  // Uses the steady clock, so changes to the wall clock don't move the deadline. pred is always
  // evaluated at least once, even with a timeoutMs of 0, and false is returned only after a
  // failing check at or past the deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

#endif
