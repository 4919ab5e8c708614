// A concrete user API for the tests of the implementation base: every
// request operation of the operation table that the base does not send its
// own way is expanded onto the base's request contract, and a small
// dispatcher records each package it is handed and
// calls the base's handlers and OnRspError.
#ifndef QDXC_TESTS_USERAPI_TESTUSERAPI_H
#define QDXC_TESTS_USERAPI_TESTUSERAPI_H

#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "dictionary/QdxData.h"
#include "event/SelectReactor.h"
#include "userapi/VorelQdxcUserApiImplBase.h"
#include "userapi/VorelQdxcUserSubscriber.h"

struct TDispatched {
  unsigned int tid;
  unsigned short series;
  unsigned int requestId;
  unsigned int number;
};

class CTestUserApi : public CVorelQdxcUserApiImplBase {
 public:
  // Created as CreateQdxcUserApi creates the real object.
  static CTestUserApi* Create(const char* flowPath, bool udp = false, bool multicast = false,
                              CClockSource* queryClock = nullptr) {
    return new CTestUserApi(flowPath, PrepareCreation(), udp, multicast, queryClock);
  }

#define ROUTE_OF_dialog ROUTE_DIALOG
#define ROUTE_OF_query ROUTE_QUERY
// The rows of route base are the base's own.
#define TEST_REQUEST_base(Name, Stem, Tid, Route)
#define TEST_REQUEST_dialog(Name, Stem, Tid, Route) TEST_REQUEST(Name, Stem, Tid, Route)
#define TEST_REQUEST_query(Name, Stem, Tid, Route) TEST_REQUEST(Name, Stem, Tid, Route)
#define TEST_REQUEST(Name, Stem, Tid, Route)                                                  \
  int Name(kvq_vemi::CVorelQdxc##Stem##Field* record, int requestId) override {               \
    return SendRequest(Tid, requestId, ROUTE_OF_##Route, &CQDX##Stem##Field::m_Describe, record); \
  }
#define VORELQDXC_API_REQUEST(Slot, Name, Stem, Tid, Route, AnswerTid) \
  TEST_REQUEST_##Route(Name, Stem, Tid, Route)
#define VORELQDXC_API_REQUEST2(Slot, Name, HeaderStem, BodyStem, Tid, Route, AnswerTid)           \
  int Name(kvq_vemi::CVorelQdxc##HeaderStem##Field* header,                                      \
           kvq_vemi::CVorelQdxc##BodyStem##Field* body, int requestId) override {                \
    return SendRequest(Tid, requestId, ROUTE_OF_##Route, &CQDX##HeaderStem##Field::m_Describe,   \
                       header, &CQDX##BodyStem##Field::m_Describe, body);                         \
  }
#include "vorelqdxc/VorelQdxcOperations.def"
#undef ROUTE_OF_dialog
#undef ROUTE_OF_query
#undef TEST_REQUEST_base
#undef TEST_REQUEST_dialog
#undef TEST_REQUEST_query
#undef TEST_REQUEST


  void HandleResponse(CQDXCPackage* package, unsigned short series) override {
    if (m_recording) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_dispatched.push_back({package->GetTransactionId(), series, package->GetRequestId(),
                              package->GetSequenceNumber()});
    }
    if (m_onDispatch) m_onDispatch(package, series);
    switch (package->GetTransactionId()) {
      case 0x0001: {
        CQDXRspInfoField info;
        const bool has = package->GetSingleField(&CQDXRspInfoField::m_Describe, &info) > 0;
        if (GetSpi() != nullptr) {
          GetSpi()->OnRspError(has ? reinterpret_cast<kvq_vemi::CVorelQdxcRspInfoField*>(&info)
                                   : nullptr,
                               static_cast<int>(package->GetRequestId()), true);
        }
        break;
      }
      case 0x3001:
        OnRspUserLogin(package, series);
        break;
      case 0x300B:
        OnRspUserPasswordUpdate(package, series);
        break;
      case 0x3011:
        OnRspAuthenticate(package, series);
        break;
      case 0xF102:
        OnIntlRtnDissemination(package, series);
        break;
      case 0xF103:
        OnIntlRtnDepthMarketData(package, series);
        break;
      default:
        break;
    }
  }

  std::vector<TDispatched> Dispatched() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dispatched;
  }
  // Replaces the handshake's encryption of the session key for the front.
  void SetKeyEncryption(THandshakeCrypt encrypt) { m_encryptHandshakeKey = encrypt; }
  // Off: the packages are not recorded (for long runs). Before Init.
  void SetRecording(bool on) { m_recording = on; }
  // Called on the reactor thread for each package, before the handlers.
  void OnDispatch(std::function<void(CQDXCPackage*, unsigned short)> hook) {
    m_onDispatch = std::move(hook);
  }

 private:
  CTestUserApi(const char* flowPath, CSelectReactor* reactor, bool udp, bool multicast,
               CClockSource* queryClock)
      : CVorelQdxcUserApiImplBase(flowPath, reactor, udp, multicast, queryClock) {}

  std::mutex m_mutex;
  std::vector<TDispatched> m_dispatched;
  bool m_recording = true;
  std::function<void(CQDXCPackage*, unsigned short)> m_onDispatch;
};

#endif
