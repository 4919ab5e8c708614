// The implementation base of the user API object: the session factory of its
// one front connection, the handler of every package that arrives on it and
// the owner of the shared request package, the request flows, the
// subscribers with their counter files and the market-data flow manager.
// CVorelQdxcUserApiImpl derives from it and adds the generated request
// operations and the response dispatcher HandleResponse.
//
// Threads: the application calls registration, Init, Join, Release and the
// requests; the API reactor thread runs the session events, the arriving
// packages and every callback of the application.
#ifndef QDXC_USERAPI_VORELQDXCUSERAPIIMPLBASE_H
#define QDXC_USERAPI_VORELQDXCUSERAPIIMPLBASE_H

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "event/Mutex.h"
#include "messageprotocol/QDXCPackage.h"
#include "messageprotocol/QDXCSessionCallback.h"
#include "nameserver/NsSessionFactory.h"
#include "userapi/kvqInternalAuthKey.h"
#include "vorelqdxc/VorelQdxcUserApi.h"

class CChannel;
class CClockSource;
class CFieldDescribe;
class CMulticastMDUserApiImplBase;
class CQDXCSession;
class CSelectReactor;
class CSession;
class CUdpMDUserApiImplBase;
class CVorelMarketDataFlowManager;
class CVorelQdxcUserDialogFlow;
class CVorelQdxcUserSubscriber;
class CVorelTopicDepthMarketDataStorage;
class CVorelUserFlow;
class IMulticastSubscriptionFilter;
struct CQDXAuthenticationInfoField;
struct CQDXDepthMarketDataField;
struct CQDXForQuoteRspField;
struct CQDXMulticastGroupInfoField;
struct CQDXReqVerifyApiKeyField;
struct CQDXRspApiHandshakeField;

class CVorelQdxcUserApiImplBase : public CVorelQdxcUserApi,
                                  public CNsSessionFactory,
                                  public CQDXCSessionCallback {
 public:
  // Results of the request routes beyond 0 (accepted).
  static constexpr int kNoSession = -1;
  static constexpr int kQueryOutstanding = -2;
  static constexpr int kQueryRateReached = -3;
  // The request flow holds 10000 unsent packages: the request is refused.
  static constexpr int kRequestFlowFull = -4;
  // SubmitUserSystemInfo: the record fails its check (nothing is sent).
  static constexpr int kSystemInfoRefused = -5;
  // A request given a null record: nothing is sent.
  static constexpr int kNoRecord = -5;

  // The three ways a request leaves.
  enum TRequestRoute { ROUTE_DIRECT, ROUTE_DIALOG, ROUTE_QUERY };

  // Opens "DialogRsp" and "QueryRsp" (reset) and "TradingDay" (read) under
  // flowPath; the reactor is not started and not owned. queryClock: where
  // the query flow control reads the time (null: the wall clock).
  CVorelQdxcUserApiImplBase(const char* flowPath, CSelectReactor* reactor, bool udp,
                            bool multicast, CClockSource* queryClock = nullptr);

  // What CreateQdxcUserApi does before it makes the object: the empty
  // SIGUSR1 handler (only over the default disposition; "SIG_ERR" when
  // installing fails) and a new reactor, not started.
  static CSelectReactor* PrepareCreation();

  // The operations of the interface that this base implements.
  void Release() override;
  void Init() override;
  int Join() override;
  const char* GetTradingDay() override;
  void RegisterFront(char* location) override;
  void RegisterNameServer(char* location) override;
  void RegisterLirnUserInfo(kvq_vemi::CVorelQdxcLirnUserInfoField* info) override;
  // The name-server factory's own form stays callable beside the interface's.
  using CNsSessionFactory::RegisterLirnUserInfo;
  void RegisterSpi(CVorelQdxcUserSpi* spi) override;
  void SubscribePrivateTopic(kvq_vemi::VOREL_TE_RESUME_TYPE resumeType) override;
  void SubscribePublicTopic(kvq_vemi::VOREL_TE_RESUME_TYPE resumeType) override;
  int SubmitUserSystemInfo(kvq_vemi::CVorelQdxcUserSystemInfoField* pUserSystemInfo) override;

  // Market-data subscriptions over the trading session, sent directly on the
  // current session in as many packages as the entries need (request id 0);
  // 0, or -1 when a send found no session. The four market-data ones tell
  // the multicast filter first.
  int SubscribeMarketData(char** ppInstrumentID, int nCount) override;
  int UnSubscribeMarketData(char** ppInstrumentID, int nCount) override;
  int SubscribeForQuoteRsp(char** ppInstrumentID, int nCount) override;
  int UnSubscribeForQuoteRsp(char** ppInstrumentID, int nCount) override;
  int SubscribeMarketDataByExchange(kvq_vemi::CVorelQdxcExchangeField* pExchange,
                                    int nCount) override;
  int UnSubscribeMarketDataByExchange(kvq_vemi::CVorelQdxcExchangeField* pExchange,
                                      int nCount) override;
  // Tells the front that the multicast group's datagrams arrive (0x3013);
  // the multicast receiver calls it with the group it was given. 0 or -1.
  int NotifyMulticastChannelReady(CQDXMulticastGroupInfoField* group);
  // The multicast receiver's filter, told of every market-data subscription;
  // null: none.
  void SetMulticastFilter(IMulticastSubscriptionFilter* filter) {
    m_multicastFilter.store(filter, std::memory_order_release);
  }

  // Own virtual operations, in this order.
  ~CVorelQdxcUserApiImplBase() override;
  // Answer handlers of the dispatcher for 0x3011 and 0x300B.
  virtual void OnRspAuthenticate(CQDXCPackage* package, unsigned short series);
  virtual void OnRspUserPasswordUpdate(CQDXCPackage* package, unsigned short series);
  // The response dispatcher: the callbacks of one package.
  virtual void HandleResponse(CQDXCPackage* package, unsigned short series) = 0;
  // Every package of a series without a subscriber.
  int HandlePackage(CQDXCPackage* package, CQDXCSession* session) override;
  // The name-server session's package handler is the factory's own.
  using CNsSessionFactory::HandlePackage;
  // Answer handler of the dispatcher for 0x3001.
  virtual void OnRspUserLogin(CQDXCPackage* package, unsigned short series);
  CSession* CreateSession(CChannel* channel, bool fromListener) override;
  void OnSessionConnected(CSession* session) override;
  void OnSessionDisconnected(CSession* session, int reason) override;
  void OnSessionWarning(CSession* session, int reason, int value) override;
  // The MAC text of the interface that carries the session: 0, or -1.
  virtual int GetEthernetMAC(char* text);

  // The factory's entry for the fronts of a name-server reply.
  void RegisterFront(const char* location) override;
  // The event of a topic subscription (value the series, pointer the resume
  // type); any other goes to the factory.
  static constexpr int kEventSubscribeTopic = 0x42100;
  int HandleEvent(int eventId, unsigned int value, void* pointer) override;

  // Non-virtual handlers the dispatcher calls: 0xF102 moves the counts of
  // the subscribers it names; 0xF103 and each record of 0xF101 go to the
  // market-data snapshot store.
  void OnIntlRtnDissemination(CQDXCPackage* package, unsigned short series);
  void OnIntlRtnDepthMarketData(CQDXCPackage* package, unsigned short series);
  void OnRtnDepthMarketData(CQDXDepthMarketDataField* field);

  // ---- API handshake, authentication, login, password-carrying requests ----
  // (VorelQdxcUserApiHandshake.cpp, VorelQdxcUserApiAuthenticate.cpp,
  // VorelQdxcUserApiLogin.cpp, VorelQdxcUserApiPasswordRequests.cpp)
  // The request operations that this base sends its own way: the rows of
  // route base in the operation table.
#define QDXC_BASE_REQUEST_base(Name, Stem) \
  int Name(kvq_vemi::CVorelQdxc##Stem##Field* record, int requestId) override;
#define QDXC_BASE_REQUEST_dialog(Name, Stem)
#define QDXC_BASE_REQUEST_query(Name, Stem)
#define VORELQDXC_API_REQUEST(Slot, Name, Stem, Tid, Route, AnswerTid) \
  QDXC_BASE_REQUEST_##Route(Name, Stem)
#include "vorelqdxc/VorelQdxcOperations.def"
#undef QDXC_BASE_REQUEST_base
#undef QDXC_BASE_REQUEST_dialog
#undef QDXC_BASE_REQUEST_query
  // Sends the API handshake request directly on the current session.
  int ReqApiHandshake();
  // Sends the key verification request directly on the current session.
  int ReqVerifyApiKey(CQDXReqVerifyApiKeyField* field);
  // The handshake's two answers, before the dispatcher sees them; each is
  // acted on once, and only after this session sent its request.
  void OnRspApiHandshake(CQDXCPackage* package);
  void OnRspVerifyApiKey(CQDXCPackage* package);

  CVorelQdxcUserSubscriber* GetSubscriber(unsigned short series);

  // The market-data snapshot store and the lock that guards it, for the
  // market-data receivers: hold the lock around CompleteTextRecord and the
  // delivery of the completed record. Never take it while holding the API
  // lock.
  CSpinLock& GetMarketDataLock() { return m_mdLock; }
  CVorelTopicDepthMarketDataStorage& GetSnapshotStore() { return *m_snapshotStore; }

  // The multicast market-data receiver, made by the first RegisterFront of
  // an object created with both flags; null otherwise.
  CMulticastMDUserApiImplBase* GetMulticastReceiver() const {
    return m_multicastReceiver.load(std::memory_order_acquire);
  }
  // The callback object, or null, for the market-data receivers; any thread.
  CVorelQdxcUserSpi* GetRegisteredSpi() const { return GetSpi(); }
  // The UDP market-data receiver, made by the first RegisterFront of an
  // object created with the UDP flag alone; null otherwise.
  CUdpMDUserApiImplBase* GetUdpReceiver() const {
    return m_udpReceiver.load(std::memory_order_acquire);
  }
  // The records of the market-data receivers, on the receiver's thread: a
  // depth record is completed from the snapshot store (or becomes the
  // instrument's snapshot) and handed to the application, both under the
  // market-data lock; a for-quote record is handed over without a lock.
  void DeliverReceivedDepthMarketData(CQDXDepthMarketDataField* record);
  void DeliverReceivedForQuoteRsp(CQDXForQuoteRspField* record);
  // Whether some thread holds the market-data lock now.
  bool IsMarketDataLocked();
  // The clock of the UDP receiver's reactor and connect timers (null: the
  // wall clock); before the first RegisterFront.
  void SetUdpReceiverClock(CClockSource* clock) { m_udpReceiverClock = clock; }
  // The 28-byte name-server user record last registered.
  const char* GetLirnUserInfo() const { return m_lirnUserInfo; }
  static constexpr int kLirnUserInfoLength = 28;

 protected:
  // The request contract for the generated operations: under the API lock,
  // prepares the request package (tid, chain 'L', version 17, request id),
  // encodes each record as one field of its class and routes the package.
  // The route's result.
  int SendRequest(unsigned int tid, int requestId, TRequestRoute route,
                  const CFieldDescribe* describe, const void* record,
                  const CFieldDescribe* describe2 = nullptr, const void* record2 = nullptr);
  // Pieces of that contract for requests built by hand; each caller holds
  // the API lock from PrepareRequest until its route has returned.
  void PrepareRequest(unsigned int tid, int requestId);
  // Appends one field encoded from the record; false (field left out) when
  // it does not fit the body.
  bool AddRequestField(const CFieldDescribe* describe, const void* record);
  // After the login record: one Dissemination field per subscriber in
  // ascending series, each with its resume point.
  void AddResumePoints();
  int RequestDirectly();
  int RequestToDialogFlow();
  int RequestToQueryFlow();
  int Route(TRequestRoute route);

  // The callback object, or null; any thread.
  CVorelQdxcUserSpi* GetSpi() const { return m_spi.load(std::memory_order_acquire); }
  // The dialog request flow of the current session, or null; under the API
  // lock.
  CVorelQdxcUserDialogFlow* GetDialogFlow() const { return m_dialogFlow; }

  CQDXCPackage m_requestPackage;
  CSpinLock m_apiLock;

 private:
  CVorelQdxcUserSubscriber* CreateSubscriber(unsigned short series, CVorelUserFlow* counter,
                                             int resumeType);
  // A topic subscription, made on the API reactor thread: the subscriber
  // created (or its resume type changed) under the API lock and, when new,
  // registered with the live session at once; later sessions register it
  // in CreateSession.
  void SubscribeTopic(unsigned short series, int resumeType);
  void TakeTopicSubscription(unsigned short series, int resumeType);
  void CreateDialogFlow(CQDXCSession* session);
  void CreateQueryFlow(CQDXCSession* session);
  // A new empty request flow in the slot (the old one deleted with what it
  // holds, under the API lock), its answer counter at 0, published as series.
  void InstallRequestFlow(CVorelQdxcUserDialogFlow** slot, CVorelUserFlow* answers,
                          unsigned short series, CQDXCSession* session);
  void RemoveDialogFlow();
  void RemoveQueryFlow();
  // The login answer's share of the routing: the trading day and its phase.
  void TakeLoginAnswer(CQDXCPackage* package);
  // The group notice's record, with the session's channel, to the
  // multicast receiver when there is one.
  void TakeMulticastGroup(CQDXCPackage* package, CQDXCSession* session);
  void SetTradingDay(const char* day);
  // Joins the reactor thread once, whoever asks first.
  bool JoinReactor();
  // Whether the caller runs on the API reactor thread, the connect thread
  // or a market-data receiver's thread.
  bool OnLibraryThread();
  // The subscriptions' shared procedure: one field of the class per entry,
  // entry(i) giving its record, under the API lock, sent directly.
  int SendEntries(unsigned int tid, const CFieldDescribe* describe, int count,
                  const std::function<const void*(int)>& entry);
  int SendInstrumentEntries(unsigned int tid, char** instrumentIds, int count);
  int SendExchangeEntries(unsigned int tid, kvq_vemi::CVorelQdxcExchangeField* exchanges,
                          int count);
  // Creates the UDP receiver at the first call; started at once when Init
  // has run (a front of a name-server reply).
  CUdpMDUserApiImplBase* UdpReceiverForFront();
  void StartUdpReceiverOnce();
  void ReleaseUdpReceiver();
  // Creates the multicast receiver at the first call and makes it the
  // subscriptions' filter; started at once when Init has run.
  void CreateMulticastReceiver();
  void StartMulticastReceiverOnce();
  void ReleaseMulticastReceiver();

  std::atomic<CVorelQdxcUserSpi*> m_spi;
  // Changed only on the API reactor thread (or while its loop does not
  // run) and under the API lock.
  std::map<unsigned short, CVorelQdxcUserSubscriber*> m_subscribers;
  bool m_udp;
  bool m_multicast;
  std::atomic<CMulticastMDUserApiImplBase*> m_multicastReceiver;
  std::atomic<bool> m_multicastReceiverStarted;
  std::atomic<CUdpMDUserApiImplBase*> m_udpReceiver;
  CClockSource* m_udpReceiverClock;
  std::atomic<bool> m_initCalled;
  std::atomic<bool> m_udpReceiverStarted;
  CSelectReactor* m_reactor;
  CVorelQdxcUserDialogFlow* m_dialogFlow;
  CVorelUserFlow* m_dialogRsp;
  CVorelQdxcUserDialogFlow* m_queryFlow;
  CVorelUserFlow* m_queryRsp;
  CVorelUserFlow* m_private;
  CVorelUserFlow* m_public;
  CVorelUserFlow* m_tradingDayFlow;
  // The trading-day texts set so far, never changed once published: a
  // reader of GetTradingDay's text is never torn by a login answer.
  std::deque<std::string> m_tradingDays;
  std::atomic<const char*> m_tradingDay;
  CVorelMarketDataFlowManager* m_mdFlowManager;
  unsigned int m_sessionId;  // under the API lock
  std::string m_flowPath;
  // A login answer has brought a new trading day (API reactor thread).
  bool m_loginDayTaken = false;
  CSpinLock m_mdLock;
  CVorelTopicDepthMarketDataStorage* m_snapshotStore;  // under m_mdLock
  std::atomic<IMulticastSubscriptionFilter*> m_multicastFilter;
  CClockSource* m_queryClock;
  char m_lirnUserInfo[kLirnUserInfoLength];

 protected:
  // Kept for the authentication and the login.
  char m_authCode[17];
  kvq_vemi::CVorelQdxcReqUserLoginField m_lastLogin;
  int m_handshakeKeyLength;
  unsigned char m_handshakeKey[32];
  std::string m_cryptoKeyVersion;
  // The version byte of the last login answer; 0 without a session.
  std::atomic<int> m_frontPackageVersion;

  // The handshake's encryption of the session key for the front (a
  // replaceable step, so that its failure can be shown).
  using THandshakeCrypt = int (*)(const unsigned char* in, int inLength, unsigned char* out,
                                  int* outLength, const char* version);
  THandshakeCrypt m_encryptHandshakeKey = ApiEncryptFrontShakeHandData;

 private:
  // Where the current session's handshake stands.
  enum THandshakeStep { HANDSHAKE_NONE, HANDSHAKE_REQUESTED, HANDSHAKE_VERIFYING, HANDSHAKE_DONE };
  // Moves the step from expected to next; false (nothing changed) when the
  // step is another.
  bool TakeHandshakeStep(int expected, int next);
  // The front's key recovered into key (a 128-byte buffer, which the caller
  // wipes) and the session key store; false (store and length zero) when the
  // answer's data is refused.
  bool TakeSessionKey(const CQDXRspApiHandshakeField& answer, unsigned char* key, int* keyLength);
  void ReportHandshakeError(const char* message, int requestId);
  // A new session, or none: the handshake starts again and an unanswered
  // authentication is forgotten with its code. Under the API lock.
  void ResetSessionExchanges();
  // The authentication code, the session key and the login working copy
  // wiped (at destruction).
  void WipeSecrets();
  // The answer code of a challenge under the stored authentication code, or
  // false when no authentication of this session awaits its result.
  bool AnswerChallenge(CQDXAuthenticationInfoField* challenge);
  // The request with the first 16 bytes of each password member enciphered
  // under the session key when encrypt holds; into the dialog flow.
  int SendWithPasswords(unsigned int tid, int requestId, int encryptAbove,
                        const CFieldDescribe* describe, void* copy, size_t first, size_t second);
  // Zeroes the whole buffer of the request package, head room included,
  // once a request that carried secrets has been sent or refused. Under the
  // API lock.
  void WipeRequestPackage();
  // The session key's AES-128 key (its first 16 bytes) applied to one
  // 41-byte password member: bytes 0-15 enciphered, 16-39 kept, 40 untouched.
  void EncryptPassword(char* member);


  std::atomic<int> m_handshakeStep{HANDSHAKE_NONE};
  // A ReqAuthenticate of this session awaits its result (and m_authCode
  // holds its code, zero-padded). Under the API lock.
  bool m_authenticationPending = false;

 private:
  std::atomic<bool> m_reactorStarted;
  std::mutex m_joinMutex;
  // Set by the first join that succeeded.
  bool m_reactorJoined;
};

#endif
