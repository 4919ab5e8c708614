// A user API that records which of its operations the sub-trader calls, in
// order, with the record pointer and request id (and a copy of every
// system-information record submitted, as it was at the call). It answers
// each int operation with a result a test sets. Release deletes it, as the
// real object does; the log outlives it.
#ifndef QDXC_TESTS_SUBTRADER_RECORDINGUSERAPI_H
#define QDXC_TESTS_SUBTRADER_RECORDINGUSERAPI_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vorelqdxc/VorelQdxcUserApi.h"

// One entry per user-API operation the sub-trader calls, appended to TInnerLog::calls in call
// order.
struct TInnerCall {
  std::string name;
  const void* argument = nullptr;  // the record, location or callback object
  long value = 0;                  // the request id or resume type
  // A value copy that only SubmitUserSystemInfo fills, and only for a non-null record, so a test
  // sees the bytes as they were at that call even if the record is changed or reopened later;
  // every other entry keeps it zeroed.
  kvq_vemi::CVorelQdxcUserSystemInfoField submitted = {};  // SubmitUserSystemInfo
};

// Shared through shared_ptr between a test and the recording API, so the log stays readable after
// Release has deleted the API.
struct TInnerLog {
  std::vector<TInnerCall> calls;
  std::map<std::string, int> results;  // by operation name; 0 otherwise
  const char* tradingDay = "20240305";
  // Set by Release just before the object deletes itself; CSubTraderUnderTest's destructor reads
  // it so that it doesn't release a second time.
  bool released = false;

  // Only the names, in call order, so a test can compare the sequence of operations with a plain
  // vector of strings.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const TInnerCall& call : calls) names.push_back(call.name);
    return names;
  }
};

class CRecordingUserApi final : public CVorelQdxcUserApi {
 public:
  explicit CRecordingUserApi(std::shared_ptr<TInnerLog> log) : m_log(std::move(log)) {}

  // Logs and marks the release before delete this, because nothing of the object may be touched
  // afterwards; from then on the log is the only trace of it.
  void Release() override {
    Note("Release");
    m_log->released = true;
    delete this;
  }
  void Init() override { Note("Init"); }
  // Returns whatever result a test set under "Join", 0 when none was set.
  int Join() override { return Note("Join"); }
  const char* GetTradingDay() override {
    Note("GetTradingDay");
    return m_log->tradingDay;
  }
  void RegisterFront(char* location) override { Note("RegisterFront", location); }
  void RegisterNameServer(char* location) override { Note("RegisterNameServer", location); }
  void RegisterLirnUserInfo(kvq_vemi::CVorelQdxcLirnUserInfoField* info) override {
    Note("RegisterLirnUserInfo", info);
  }
  void RegisterSpi(CVorelQdxcUserSpi* spi) override { Note("RegisterSpi", spi); }
  // The array pointer goes into argument and the count into value; the ids themselves are not
  // copied.
  int SubscribeMarketData(char** ids, int count) override {
    return Note("SubscribeMarketData", ids, count);
  }
  int UnSubscribeMarketData(char** ids, int count) override {
    return Note("UnSubscribeMarketData", ids, count);
  }
  int SubscribeForQuoteRsp(char** ids, int count) override {
    return Note("SubscribeForQuoteRsp", ids, count);
  }
  int UnSubscribeForQuoteRsp(char** ids, int count) override {
    return Note("UnSubscribeForQuoteRsp", ids, count);
  }
  int SubscribeMarketDataByExchange(kvq_vemi::CVorelQdxcExchangeField* exchanges,
                                    int count) override {
    return Note("SubscribeMarketDataByExchange", exchanges, count);
  }
  int UnSubscribeMarketDataByExchange(kvq_vemi::CVorelQdxcExchangeField* exchanges,
                                      int count) override {
    return Note("UnSubscribeMarketDataByExchange", exchanges, count);
  }
  void SubscribePrivateTopic(kvq_vemi::VOREL_TE_RESUME_TYPE type) override {
    // No record here: argument stays null and the resume type is kept in value.
    Note("SubscribePrivateTopic", nullptr, type);
  }
  void SubscribePublicTopic(kvq_vemi::VOREL_TE_RESUME_TYPE type) override {
    Note("SubscribePublicTopic", nullptr, type);
  }
  int SubmitUserSystemInfo(kvq_vemi::CVorelQdxcUserSystemInfoField* record) override {
    const int result = Note("SubmitUserSystemInfo", record);
    // calls.back() is the entry Note has just pushed, so the copy lands on this call's entry; a
    // null record leaves submitted zeroed.
    if (record != nullptr) m_log->calls.back().submitted = *record;
    return result;
  }

// Each single-record request in the operations table becomes an override that logs the record
// pointer and request id and returns the result set for its name.
#define VORELQDXC_API_REQUEST(Slot, Name, Stem, Tid, Route, AnswerTid)                 \
  int Name(kvq_vemi::CVorelQdxc##Stem##Field* record, int requestId) override {        \
    return Note(#Name, record, requestId);                                             \
  }
// Two-record requests log only the header pointer; the body pointer is not kept.
#define VORELQDXC_API_REQUEST2(Slot, Name, HeaderStem, BodyStem, Tid, Route, AnswerTid) \
  int Name(kvq_vemi::CVorelQdxc##HeaderStem##Field* header,                             \
           kvq_vemi::CVorelQdxc##BodyStem##Field*, int requestId) override {            \
    return Note(#Name, header, requestId);                                              \
  }
#include "vorelqdxc/VorelQdxcOperations.def"

 private:
  // A private destructor means the object can only be destroyed through its own Release.
  ~CRecordingUserApi() = default;

  // The entry is appended before the result is looked up, so an operation answered with a set
  // failure code still appears in the log.
  int Note(const std::string& name, const void* argument = nullptr, long value = 0) {
    TInnerCall call;
    call.name = name;
    call.argument = argument;
    call.value = value;
    m_log->calls.push_back(call);
    const auto found = m_log->results.find(name);
    return found == m_log->results.end() ? 0 : found->second;
  }

  std::shared_ptr<TInnerLog> m_log;
};

#endif
