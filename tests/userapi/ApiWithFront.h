// A user API connected to the loopback test front, for the tests that need
// a live session.
#ifndef QDXC_TESTS_USERAPI_APIWITHFRONT_H
#define QDXC_TESTS_USERAPI_APIWITHFRONT_H

#include <gtest/gtest.h>

#include <string>

#include "RecordingSpi.h"
#include "TestUserApi.h"
#include "support/TempDirectory.h"
#include "support/TestFront.h"

class ApiWithFront : public ::testing::Test {
 protected:
  static constexpr unsigned int kTidHandshake = 0x18658;
  // Never dispatched by the front; marks that what came before was handled.
  static constexpr unsigned int kTidMarker = 0x9999;

  // Creates the API on the flow directory (before: what to do first, such as
  // subscribing topics), starts it and waits for the handshake request.
  void Start(const std::function<void(CTestUserApi*)>& before = nullptr,
             CClockSource* queryClock = nullptr) {
    ASSERT_TRUE(m_front.Ready());
    ASSERT_FALSE(m_temp.path().empty());
    m_api = CTestUserApi::Create(m_dir.c_str(), false, false, queryClock);
    m_api->RegisterSpi(&m_spi);
    m_api->RegisterFront(const_cast<char*>(m_front.Location().c_str()));
    if (before) before(m_api);
    const int sessions = m_front.Sessions();
    m_api->Init();
    ASSERT_TRUE(m_front.WaitForTid(kTidHandshake, 5000, nullptr, sessions + 1))
        << "no handshake request";
    // The session is installed before the handshake is sent.
  }

  void TearDown() override {
    if (m_api != nullptr) m_api->Release();
  }

  // Sends a marker package on series 0 and waits until it is dispatched.
  bool Marker() {
    TMessage marker;
    marker.tid = kTidMarker;
    marker.requestId = ++m_markers;
    m_front.SendMessage(marker);
    return WaitUntil([&] {
      for (const TDispatched& d : m_api->Dispatched()) {
        if (d.tid == kTidMarker && d.requestId == m_markers) return true;
      }
      return false;
    });
  }

  int DispatchCount(unsigned int tid) {
    int n = 0;
    for (const TDispatched& d : m_api->Dispatched()) n += d.tid == tid;
    return n;
  }

  TempDirectory m_temp;
  const std::string m_dir = m_temp.path() + "/";
  CTestFront m_front{50};
  CRecordingSpi m_spi;
  CTestUserApi* m_api = nullptr;
  unsigned int m_markers = 0;
};

#endif
