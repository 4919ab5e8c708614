// A callback object that records every call it receives: which callback,
// the record's bytes (or none), the response information (or none), the
// request id and the last-record flag.
#ifndef QDXC_TESTS_USERAPI_CALLBACKRECORDER_H
#define QDXC_TESTS_USERAPI_CALLBACKRECORDER_H

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "vorelqdxc/VorelQdxcUserApi.h"

namespace callback_recorder {

struct TCall {
  std::string name;
  bool hasRecord = false;
  std::string record;  // the record's bytes
  bool hasRspInfo = false;
  int errorId = 0;
  int requestId = 0;
  bool isLast = false;
};

class CCallbackRecorder : public CVorelQdxcUserSpi {
 public:
  // The record's bytes as a record of type T.
  template <class T>
  static T RecordAs(const TCall& call) {
    T record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(&record, call.record.data(), std::min(sizeof record, call.record.size()));
    return record;
  }

  // Runs after each call is recorded, on the calling thread (for callbacks
  // that act). Set before the calls begin.
  std::function<void(const TCall&)> afterCall;

  std::vector<TCall> Calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
  }
  // Waits up to timeoutMs until pred holds for the calls so far.
  bool WaitFor(const std::function<bool(const std::vector<TCall>&)>& pred, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return pred(m_calls); });
  }
  // The calls of one callback.
  std::vector<TCall> CallsOf(const std::string& name) {
    std::vector<TCall> selected;
    for (const TCall& call : Calls()) {
      if (call.name == name) selected.push_back(call);
    }
    return selected;
  }

#define QDXC_RECORD_CALL(Name, Record, Info, RequestId, IsLast) \
  {                                                             \
    TCall call;                                                 \
    call.name = #Name;                                          \
    Take(&call, Record, Info);                                  \
    call.requestId = RequestId;                                 \
    call.isLast = IsLast;                                       \
    Add(call);                                                  \
  }
#define VORELQDXC_SPI_ANSWER(Slot, Name, Stem, Tid, Handler)                                   \
  void Name(kvq_vemi::CVorelQdxc##Stem##Field* record, kvq_vemi::CVorelQdxcRspInfoField* info, \
            int requestId, bool isLast) override QDXC_RECORD_CALL(Name, record, info, requestId, isLast)
#define VORELQDXC_SPI_ERROR_ANSWER(Slot, Name, Tid, Handler)                                \
  void Name(kvq_vemi::CVorelQdxcRspInfoField* info, int requestId, bool isLast) override \
      QDXC_RECORD_CALL(Name, static_cast<int*>(nullptr), info, requestId, isLast)
#define VORELQDXC_SPI_NOTICE(Slot, Name, Stem, Tid, Handler) \
  void Name(kvq_vemi::CVorelQdxc##Stem##Field* record) override \
      QDXC_RECORD_CALL(Name, record, static_cast<kvq_vemi::CVorelQdxcRspInfoField*>(nullptr), 0, false)
#define VORELQDXC_SPI_ERROR_NOTICE(Slot, Name, Stem, Tid, Handler)                                 \
  void Name(kvq_vemi::CVorelQdxc##Stem##Field* record, kvq_vemi::CVorelQdxcRspInfoField* info) \
      override QDXC_RECORD_CALL(Name, record, info, 0, false)
#include "vorelqdxc/VorelQdxcOperations.def"
#undef QDXC_RECORD_CALL

 private:
  template <class TRecord>
  static void Take(TCall* call, TRecord* record, kvq_vemi::CVorelQdxcRspInfoField* info) {
    call->hasRecord = record != nullptr;
    if (record != nullptr) {
      call->record.assign(reinterpret_cast<const char*>(record), sizeof *record);
    }
    call->hasRspInfo = info != nullptr;
    if (info != nullptr) call->errorId = info->ErrorID;
  }

  void Add(const TCall& call) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_calls.push_back(call);
    }
    m_changed.notify_all();
    if (afterCall) afterCall(call);
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<TCall> m_calls;
};

}  // namespace callback_recorder

#endif
