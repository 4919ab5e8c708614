// A user API object for the fuzzers: the implementation base with the
// request operations it leaves to the generated class refused, and a
// dispatcher that reaches the base's own answer handlers.
#ifndef QDXC_FUZZ_SUPPORT_FUZZUSERAPI_H
#define QDXC_FUZZ_SUPPORT_FUZZUSERAPI_H

#include "userapi/VorelQdxcUserApiImplBase.h"

class CFuzzUserApi : public CVorelQdxcUserApiImplBase {
 public:
  explicit CFuzzUserApi(const char* flowPath)
      : CVorelQdxcUserApiImplBase(flowPath, PrepareCreation(), false, false) {}

#define FUZZ_REQUEST_base(Name, Stem)
#define FUZZ_REQUEST_dialog(Name, Stem) \
  int Name(kvq_vemi::CVorelQdxc##Stem##Field*, int) override { return -1; }
#define FUZZ_REQUEST_query(Name, Stem) FUZZ_REQUEST_dialog(Name, Stem)
#define VORELQDXC_API_REQUEST(Slot, Name, Stem, Tid, Route, AnswerTid) FUZZ_REQUEST_##Route(Name, Stem)
#define VORELQDXC_API_REQUEST2(Slot, Name, HeaderStem, BodyStem, Tid, Route, AnswerTid) \
  int Name(kvq_vemi::CVorelQdxc##HeaderStem##Field*, kvq_vemi::CVorelQdxc##BodyStem##Field*,  \
           int) override {                                                               \
    return -1;                                                                           \
  }
#include "vorelqdxc/VorelQdxcOperations.def"
#undef FUZZ_REQUEST_base
#undef FUZZ_REQUEST_dialog
#undef FUZZ_REQUEST_query

  void HandleResponse(CQDXCPackage* package, unsigned short series) override {
    switch (package->GetTransactionId()) {
      case 0x3001:
        OnRspUserLogin(package, series);
        break;
      case 0x300B:
        OnRspUserPasswordUpdate(package, series);
        break;
      case 0x3011:
        OnRspAuthenticate(package, series);
        break;
      default:
        break;
    }
  }
};

#endif
