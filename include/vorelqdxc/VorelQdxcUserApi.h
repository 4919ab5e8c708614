// The user API: the object through which an application talks to a trading
// front. CreateQdxcUserApi makes one; the application registers its
// callbacks (RegisterSpi), its fronts or name servers and its topic
// subscriptions, starts it with Init and ends it with Release (never delete).
// Release belongs to an application thread: called on a thread of the
// library (from inside a callback) it is refused with a line on standard
// error and the object stays. Join there returns 0 at once.
//
// SubscribePrivateTopic and SubscribePublicTopic may also follow Init, on
// any thread (not from a market-data callback of a UDP or multicast
// receiver): the topic is then taken on the live session at once, its
// notices checked in sequence and counted as for a topic subscribed before
// Init, and the next login resumes it from its count.
//
// Request operations return 0 when the request was queued for the front,
// -1 when there is no session, and (operations named ReqQry...) -2 while an
// earlier query is unanswered or -3 when this second's queries reached the
// front's limit; -4 when 10000 earlier requests still wait to be sent (the
// request is not sent); -5 when given a null record or, for
// SubmitUserSystemInfo, a record that fails its check (nothing is sent).
// Their answers arrive as callbacks of CVorelQdxcUserSpi.
#ifndef VORELQDXC_USERAPI_H
#define VORELQDXC_USERAPI_H

#include "vorelqdxc/Export.h"
#include "vorelqdxc/VorelQdxcResumeType.h"
#include "vorelqdxc/VorelQdxcUserApiStruct.h"
#include "vorelqdxc/VorelQdxcUserSpi.h"

// No data and no destructor: the virtual table holds exactly the operations
// of the operation table, in its order, and Release ends the object.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

class VORELQDXC_EXPORT CVorelQdxcUserApi {
 public:
  // A new API object. Counter files are named by pszFlowPath followed
  // directly by the counter's name and ".con" (a directory needs its
  // trailing '/'). bIsUsingUdp receives market data over UDP from the
  // registered fronts, by multicast when bIsMulticast is also set.
  static CVorelQdxcUserApi* CreateQdxcUserApi(const char* pszFlowPath = "",
                                              bool bIsUsingUdp = false,
                                              bool bIsMulticast = false);
  // The library's version text.
  static const char* GetApiVersion();

#define VORELQDXC_API_CONTROL(Slot, Name, Result, Parameters, Tid, AnswerTid) \
  virtual Result Name Parameters = 0;
#define VORELQDXC_API_REQUEST(Slot, Name, Stem, Tid, Route, AnswerTid) \
  virtual int Name(kvq_vemi::CVorelQdxc##Stem##Field* p##Stem, int nRequestID) = 0;
#define VORELQDXC_API_REQUEST2(Slot, Name, HeaderStem, BodyStem, Tid, Route, AnswerTid) \
  virtual int Name(kvq_vemi::CVorelQdxc##HeaderStem##Field* p##HeaderStem,             \
                   kvq_vemi::CVorelQdxc##BodyStem##Field* p##BodyStem, int nRequestID) = 0;
#include "vorelqdxc/VorelQdxcOperations.def"
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#endif
