/*
 * Implements the user API object made by CreateQdxcUserApi by expanding the operation table in
 * VorelQdxcOperations.def three times, each time with different macro definitions. The first pass
 * defines the request operations of the dialog and query routes. Each one hands its field describe
 * and record to Request, which checks the records and passes them to the base's SendRequest. The
 * second pass builds the switch in HandleResponse that maps a package's transaction id to a
 * handler. The third pass defines those handlers, which decode the package through the
 * qdxc_response helpers and call the matching callback on the spi returned by GetSpi.
 */
#include "userapi/VorelQdxcUserApiImpl.h"

#include "dictionary/QdxData.h"
#include "userapi/ResponseShapes.h"

namespace {

// Package kinds the base takes without a callback of their own.
constexpr unsigned int kTidIntlRtnDissemination = 0xf102;
// These two are matched in HandleResponse after the table's cases, so a table entry with either id
// would be a duplicate case label and would not compile.
constexpr unsigned int kTidIntlRtnDepthMarketData = 0xf103;

}  // namespace

// PrepareCreation sets up the wake signal and makes the reactor, and the new object takes that
// reactor. Release deletes the object and the reactor together.
CVorelQdxcUserApi* CVorelQdxcUserApi::CreateQdxcUserApi(const char* pszFlowPath, bool bIsUsingUdp,
                                                        bool bIsMulticast) {
  CSelectReactor* reactor = CVorelQdxcUserApiImplBase::PrepareCreation();
  return new CVorelQdxcUserApiImpl(pszFlowPath, reactor, bIsUsingUdp, bIsMulticast);
}

// Returns kNoRecord, with the request package untouched, when the first record is null or when a
// second describe comes without its record. A null second describe is simply the one-record form.
// Otherwise the result is SendRequest's: 0, kNoSession, kRequestFlowFull or a nonzero flow-control
// code.
int CVorelQdxcUserApiImpl::Request(unsigned int tid, int requestId, TRequestRoute route,
                                   const CFieldDescribe* describe, const void* record,
                                   const CFieldDescribe* describe2, const void* record2) {
  if (record == nullptr || (describe2 != nullptr && record2 == nullptr)) return kNoRecord;
  return SendRequest(tid, requestId, route, describe, record, describe2, record2);
}

// ---- request operations

#define QDXC_ROUTE_dialog ROUTE_DIALOG
#define QDXC_ROUTE_query ROUTE_QUERY
// Token pasting picks the definer from the table's route. Dialog and query entries get a method,
// and base entries expand to nothing. The public kvq_vemi record is encoded with the describe of
// the internal CQDX field of the same stem.
#define QDXC_REQUEST_DEFINE_dialog(Name, Stem, Tid, Route)                                \
  int CVorelQdxcUserApiImpl::Name(kvq_vemi::CVorelQdxc##Stem##Field* record, int requestId) { \
    return Request(Tid, requestId, QDXC_ROUTE_##Route, &CQDX##Stem##Field::m_Describe, record); \
  }
#define QDXC_REQUEST_DEFINE_query QDXC_REQUEST_DEFINE_dialog
#define QDXC_REQUEST_DEFINE_base(Name, Stem, Tid, Route)
// The two-record form adds the header first and then the body, both into the same request package.
#define QDXC_REQUEST2_DEFINE_dialog(Name, HeaderStem, BodyStem, Tid, Route)                  \
  int CVorelQdxcUserApiImpl::Name(kvq_vemi::CVorelQdxc##HeaderStem##Field* header,           \
                                  kvq_vemi::CVorelQdxc##BodyStem##Field* body, int requestId) { \
    return Request(Tid, requestId, QDXC_ROUTE_##Route, &CQDX##HeaderStem##Field::m_Describe,  \
                   header, &CQDX##BodyStem##Field::m_Describe, body);                         \
  }
#define QDXC_REQUEST2_DEFINE_query QDXC_REQUEST2_DEFINE_dialog
#define QDXC_REQUEST2_DEFINE_base(Name, HeaderStem, BodyStem, Tid, Route)
// Only Route decides whether a definition is emitted; Slot and AnswerTid are not used in this
// pass.
#define VORELQDXC_API_REQUEST(Slot, Name, Stem, Tid, Route, AnswerTid) \
  QDXC_REQUEST_DEFINE_##Route(Name, Stem, Tid, Route)
#define VORELQDXC_API_REQUEST2(Slot, Name, HeaderStem, BodyStem, Tid, Route, AnswerTid) \
  QDXC_REQUEST2_DEFINE_##Route(Name, HeaderStem, BodyStem, Tid, Route)
#include "vorelqdxc/VorelQdxcOperations.def"

// ---- dispatcher

void CVorelQdxcUserApiImpl::HandleResponse(CQDXCPackage* package, unsigned short series) {
  // Every handler of the table, the base's virtual ones included (an
  // unqualified call goes through the object's virtual table).
#define QDXC_DISPATCH(Name, Tid) \
  case Tid:                      \
    Name(package, series);       \
    return;
// Every kind of entry adds a case, whatever its Handler tag. Entries handled by the base are
// reached through the call's virtual dispatch. Error answers have no Stem, so each kind needs its
// own adapter to QDXC_DISPATCH.
#define VORELQDXC_SPI_ANSWER(Slot, Name, Stem, Tid, Handler) QDXC_DISPATCH(Name, Tid)
#define VORELQDXC_SPI_ERROR_ANSWER(Slot, Name, Tid, Handler) QDXC_DISPATCH(Name, Tid)
#define VORELQDXC_SPI_NOTICE(Slot, Name, Stem, Tid, Handler) QDXC_DISPATCH(Name, Tid)
#define VORELQDXC_SPI_ERROR_NOTICE(Slot, Name, Stem, Tid, Handler) QDXC_DISPATCH(Name, Tid)
  // Exact match on the transaction id; the first case with that id runs and returns.
  switch (package->GetTransactionId()) {
#include "vorelqdxc/VorelQdxcOperations.def"
    case kTidIntlRtnDissemination:
      OnIntlRtnDissemination(package, series);
      return;
    case kTidIntlRtnDepthMarketData:
      OnIntlRtnDepthMarketData(package, series);
      return;
    // Ids that are neither in the table nor one of the two above are dropped without a callback.
    default:
      return;
  }
#undef QDXC_DISPATCH
}

// ---- handlers

#define QDXC_SPI_SOURCE [this] { return GetSpi(); }
// The series argument is ignored. The spi is passed as a lambda that reads GetSpi() whenever it is
// called, not as a pointer fixed when the handler starts.
#define QDXC_HANDLER_DEFINE(Name, Deliver, Stem)                                            \
  void CVorelQdxcUserApiImpl::Name(CQDXCPackage* package, unsigned short) {                \
    qdxc_response::Deliver<CQDX##Stem##Field>(package, QDXC_SPI_SOURCE, &CVorelQdxcUserSpi::Name); \
  }
// Answers tagged base expand to nothing here; the base's own virtual handlers, such as
// OnRspUserLogin, serve them.
#define QDXC_ANSWER_generated(Name, Stem) QDXC_HANDLER_DEFINE(Name, DeliverAnswer, Stem)
#define QDXC_ANSWER_base(Name, Stem)
#define QDXC_ERROR_NOTICE_generated(Name, Stem) QDXC_HANDLER_DEFINE(Name, DeliverErrorNotice, Stem)
#define QDXC_NOTICE_generated(Name, Stem) QDXC_HANDLER_DEFINE(Name, DeliverNotice, Stem)
// Each market-data record goes to the snapshot store before the callback.
#define QDXC_NOTICE_snapshot(Name, Stem)                                                \
  void CVorelQdxcUserApiImpl::Name(CQDXCPackage* package, unsigned short) {            \
    qdxc_response::DeliverNotice<CQDX##Stem##Field>(                                   \
        package, QDXC_SPI_SOURCE, &CVorelQdxcUserSpi::Name,                            \
        [this](CQDX##Stem##Field* field) { CVorelQdxcUserApiImplBase::Name(field); }); \
  }
// Error answers carry no record stem, so the helper takes no field type.
#define QDXC_ERROR_ANSWER_generated(Name)                                                    \
  void CVorelQdxcUserApiImpl::Name(CQDXCPackage* package, unsigned short) {                 \
    qdxc_response::DeliverErrorAnswer(package, QDXC_SPI_SOURCE, &CVorelQdxcUserSpi::Name); \
  }
// The base has acted on the package already; nothing reaches the application.
#define QDXC_ERROR_ANSWER_silent(Name)                                     \
  void CVorelQdxcUserApiImpl::Name(CQDXCPackage* package, unsigned short) { \
    CQDXRspInfoField info;                                                 \
    qdxc_response::FindRspInfo(package, &info);                            \
  }
// The Handler tag of each entry selects its definer. A tag with no definer for that kind (for
// example an answer tagged silent) names an undefined macro and fails to compile.
#define VORELQDXC_SPI_ANSWER(Slot, Name, Stem, Tid, Handler) QDXC_ANSWER_##Handler(Name, Stem)
#define VORELQDXC_SPI_ERROR_ANSWER(Slot, Name, Tid, Handler) QDXC_ERROR_ANSWER_##Handler(Name)
#define VORELQDXC_SPI_NOTICE(Slot, Name, Stem, Tid, Handler) QDXC_NOTICE_##Handler(Name, Stem)
#define VORELQDXC_SPI_ERROR_NOTICE(Slot, Name, Stem, Tid, Handler) \
  QDXC_ERROR_NOTICE_##Handler(Name, Stem)
#include "vorelqdxc/VorelQdxcOperations.def"
