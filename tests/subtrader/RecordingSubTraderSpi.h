// A sub-trader callback object that records each call: its name, its
// arguments as words (pointers, numbers, flags) and the AppType that the
// sub-trader kept at the moment of the call. Calls may come from the
// library's thread; reading them is locked.
#ifndef QDXC_TESTS_SUBTRADER_RECORDINGSUBTRADERSPI_H
#define QDXC_TESTS_SUBTRADER_RECORDINGSUBTRADERSPI_H

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "vorelqdxc/VorelQdxcSubTraderSpi.h"

struct TSubTraderCall {
  std::string name;
  std::vector<std::uintptr_t> arguments;
  char appType = 0;
};

template <typename T>
std::uintptr_t AsWord(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<std::uintptr_t>(value);
  } else {
    return static_cast<std::uintptr_t>(value);
  }
}

template <typename... T>
std::vector<std::uintptr_t> AsWords(T... values) {
  return {AsWord(values)...};
}

class CRecordingSubTraderSpi : public kvq_vemi::CVorelQdxcSubTraderSpi {
 public:
  // Where the kept AppType is read at each call (none: 0 recorded).
  std::function<char()> appTypeNow;
  // Called after each call is recorded, with its name.
  std::function<void(const std::string&)> afterCall;

#define VORELQDXC_SUBTRADER_SPI(Slot, Name, Parameters, Arguments, AppType) \
  void Name Parameters override { Record(#Name, AsWords Arguments); }
#include "vorelqdxc/VorelQdxcSubTraderOperations.def"

  std::vector<TSubTraderCall> Calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
  }
  bool Has(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const TSubTraderCall& call : m_calls) {
      if (call.name == name) return true;
    }
    return false;
  }

 private:
  void Record(const std::string& name, std::vector<std::uintptr_t> arguments) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_calls.push_back({name, std::move(arguments), appTypeNow ? appTypeNow() : '\0'});
    }
    if (afterCall) afterCall(name);
  }

  std::mutex m_mutex;
  std::vector<TSubTraderCall> m_calls;
};

#endif
