// The sub-trader API: a smaller interface for applications that need only
// authentication, login, logout, position freezes and position queries. It
// wraps one user API (VorelQdxcUserApi.h) and passes most operations to it
// unchanged; what it adds is the client system information around the
// login, by the application type (AppType) that the last successful
// authentication answer reported:
//   '1'  ReqUserLogin collects the record on the spot and submits it first;
//   '2'  the record registered with RegisterUserSystemInfo is submitted
//        before each login, with the login's BrokerID and UserID;
//   '3'  the application submits its record with SubmitUserSystemInfo;
//   other (and from Init on, after a lost connection, a logout answer or a
//        failed login answer: '4')  the login goes out alone.
// CreateQdxcSubTraderApi makes one; the application registers its callbacks,
// fronts and topic subscriptions, starts it with Init and ends it with
// Release (never delete; not from inside a callback).
//
// RegisterUserSystemInfo and SubmitUserSystemInfo take a record whose
// ClientSystemInfo KVQ_GetSystemInfo filled (VorelQdxcSystemInfo.h) and
// decipher its first 16 bytes in place, whatever they then return:
//    0  registered; for submit, the user API's result (0 sent, -1 without a
//       session, -5 a record that fails its check)
//   -1  ClientSystemInfoLen below 16 ("Bad format user system info")
//   -2  the first block cannot be deciphered ("User system info is not
//       collected by KVQ")
//   -3  register while the AppType is not '2' ("RegisterUserSystemInfo not
//       permitted")
//   -4  submit while the AppType is not '3' ("SubmitUserSystemInfo not
//       permitted")
//   -5  register: the record fails its check ('@' in a text, a length
//       outside 1..272, a port outside 0..65535)
//   -6  the deciphered header is not one the library collects
// The texts in brackets are written to standard output.
#ifndef VORELQDXC_SUBTRADERAPI_H
#define VORELQDXC_SUBTRADERAPI_H

#include "vorelqdxc/Export.h"
#include "vorelqdxc/VorelQdxcResumeType.h"
#include "vorelqdxc/VorelQdxcSubTraderSpi.h"
#include "vorelqdxc/VorelQdxcUserApiStruct.h"

// No data and no destructor: the virtual table holds exactly the operations
// of the operation table, in its order, and Release ends the object.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

namespace kvq_vemi {

class VORELQDXC_EXPORT CVorelQdxcSubTraderApi {
 public:
  // A new sub-trader API over a new user API; its counter files are named by
  // pszFlowPath as the user API's are.
  static CVorelQdxcSubTraderApi* CreateQdxcSubTraderApi(const char* pszFlowPath = "");
  // The library's version text, the user API's.
  static const char* GetApiVersion();

#define VORELQDXC_SUBTRADER_API(Slot, Name, Result, Parameters, Arguments, Handling) \
  virtual Result Name Parameters = 0;
#include "vorelqdxc/VorelQdxcSubTraderOperations.def"
};

}  // namespace kvq_vemi

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#endif
