// The user API object connected to the loopback test front, with a
// recording callback object and a query clock that the test moves.
#ifndef QDXC_TESTS_USERAPI_IMPLWITHFRONT_H
#define QDXC_TESTS_USERAPI_IMPLWITHFRONT_H

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/ManualClock.h"
#include "support/TempDirectory.h"
#include "support/TestFront.h"
#include "userapi/CallbackRecorder.h"
#include "userapi/ImplUnderTest.h"

class ImplWithFront : public ::testing::Test {
 protected:
  static constexpr unsigned int kTidHandshake = 0x18658;
  static constexpr int kWaitMs = 10000;

  // Creates the object (before: what to register first), starts it and
  // waits until the session stands (the handshake request has arrived).
  void Start(const std::function<void(CImplUnderTest*)>& before = nullptr) {
    ASSERT_TRUE(m_front.Ready());
    m_api = CImplUnderTest::Create(m_dir.c_str(), &m_clock);
    m_api->RegisterSpi(&m_recorder);
    m_api->RegisterFront(const_cast<char*>(m_front.Location().c_str()));
    if (before) before(m_api);
    m_api->Init();
    ASSERT_TRUE(m_front.WaitForTid(kTidHandshake, kWaitMs)) << "no session";
  }

  void TearDown() override {
    if (m_api != nullptr) m_api->Release();
  }

  // Waits until the callback has been called count times.
  bool WaitForCalls(const std::string& name, size_t count) {
    return m_recorder.WaitFor(
        [&](const std::vector<callback_recorder::TCall>& calls) {
          size_t n = 0;
          for (const callback_recorder::TCall& call : calls) n += call.name == name;
          return n >= count;
        },
        kWaitMs);
  }

  TempDirectory m_temp;
  const std::string m_dir = m_temp.path() + "/";
  CTestFront m_front{50};
  CManualClock m_clock;
  callback_recorder::CCallbackRecorder m_recorder;
  CImplUnderTest* m_api = nullptr;
};

#endif
