// The user API object that CreateQdxcUserApi makes: the implementation base
// with the request operations it leaves open, the response dispatcher and
// one handler per answer, notice and error-notice kind, all expanded from the
// operation table. It holds no data of its own.
#ifndef QDXC_USERAPI_VORELQDXCUSERAPIIMPL_H
#define QDXC_USERAPI_VORELQDXCUSERAPIIMPL_H

#include "userapi/VorelQdxcUserApiImplBase.h"

class CVorelQdxcUserApiImpl : public CVorelQdxcUserApiImplBase {
 public:
  using CVorelQdxcUserApiImplBase::CVorelQdxcUserApiImplBase;

  // The request operations that the base leaves open (routes dialog and
  // query); the base sends the others its own way.
#define QDXC_REQUEST_DECLARE_dialog(Name, Parameters) int Name Parameters override;
#define QDXC_REQUEST_DECLARE_query QDXC_REQUEST_DECLARE_dialog
#define QDXC_REQUEST_DECLARE_base(Name, Parameters)
#define VORELQDXC_API_REQUEST(Slot, Name, Stem, Tid, Route, AnswerTid) \
  QDXC_REQUEST_DECLARE_##Route(Name, (kvq_vemi::CVorelQdxc##Stem##Field*, int))
#define VORELQDXC_API_REQUEST2(Slot, Name, HeaderStem, BodyStem, Tid, Route, AnswerTid) \
  QDXC_REQUEST_DECLARE_##Route(                                                        \
      Name, (kvq_vemi::CVorelQdxc##HeaderStem##Field*, kvq_vemi::CVorelQdxc##BodyStem##Field*, int))
#include "vorelqdxc/VorelQdxcOperations.def"
#undef QDXC_REQUEST_DECLARE_dialog
#undef QDXC_REQUEST_DECLARE_query
#undef QDXC_REQUEST_DECLARE_base

  // Selects the handler by the package's transaction id (exact match);
  // packages of any other kind are dropped.
  void HandleResponse(CQDXCPackage* package, unsigned short series) override;

  // The handlers, named like the callback each calls; the base handles the
  // answers marked base in the table through its own virtual handlers, so
  // none is declared here for them (one would override them).
#define QDXC_HANDLER_DECLARE_generated(Name) void Name(CQDXCPackage* package, unsigned short series);
#define QDXC_HANDLER_DECLARE_snapshot QDXC_HANDLER_DECLARE_generated
#define QDXC_HANDLER_DECLARE_silent QDXC_HANDLER_DECLARE_generated
#define QDXC_HANDLER_DECLARE_base(Name)
#define VORELQDXC_SPI_ANSWER(Slot, Name, Stem, Tid, Handler) QDXC_HANDLER_DECLARE_##Handler(Name)
#define VORELQDXC_SPI_ERROR_ANSWER(Slot, Name, Tid, Handler) QDXC_HANDLER_DECLARE_##Handler(Name)
#define VORELQDXC_SPI_NOTICE(Slot, Name, Stem, Tid, Handler) QDXC_HANDLER_DECLARE_##Handler(Name)
#define VORELQDXC_SPI_ERROR_NOTICE(Slot, Name, Stem, Tid, Handler) \
  QDXC_HANDLER_DECLARE_##Handler(Name)
#include "vorelqdxc/VorelQdxcOperations.def"
#undef QDXC_HANDLER_DECLARE_generated
#undef QDXC_HANDLER_DECLARE_snapshot
#undef QDXC_HANDLER_DECLARE_silent
#undef QDXC_HANDLER_DECLARE_base

 private:
  // The request procedure of every operation here: refuses a null record,
  // else the base encodes the records under tid and routes the package.
  int Request(unsigned int tid, int requestId, TRequestRoute route,
              const CFieldDescribe* describe, const void* record,
              const CFieldDescribe* describe2 = nullptr, const void* record2 = nullptr);
};

#endif
