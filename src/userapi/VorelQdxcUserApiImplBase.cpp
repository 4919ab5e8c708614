/*
 * Implements the base of the user API. It owns the reactor, the one shared request package, the
 * dialog and query request flows, the counter flows and subscribers of each series, the optional
 * UDP or multicast market-data receiver and the snapshot store. Requests are encoded into
 * m_requestPackage under m_apiLock and then sent on the session directly or appended to the dialog
 * or query flow. Reactor session events build the flows on connect and drop them on disconnect,
 * and HandlePackage acts on login, handshake, multicast-group and market-data packages before
 * passing them to the virtual HandleResponse. Init starts the threads; Release, called from an
 * application thread, stops them before deleting the sessions and the object.
 */
#include "userapi/VorelQdxcUserApiImplBase.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "datastruct/Date.h"
#include "datastruct/FieldIterator.h"
#include "dictionary/QdxData.h"
#include "event/SelectReactor.h"
#include "messageprotocol/QDXCSession.h"
#include "userapi/MulticastMDUserApiImplBase.h"
#include "userapi/UdpMDUserApiImplBase.h"
#include "userapi/VorelMarketDataFlowManager.h"
#include "userapi/VorelQdxcUserDialogFlow.h"
#include "userapi/VorelQdxcUserSubscriber.h"
#include "userapi/VorelTopicDepthMarketDataStorage.h"
#include "userapi/VorelUserFlow.h"

namespace {

const unsigned int kTidUserLogin = 0x3001;
const unsigned int kTidRspApiHandshake = 0x18659;
const unsigned int kTidRspVerifyApiKey = 0x1865B;
const unsigned int kTidMulticastGroup = 0x3012;
const unsigned int kTidDepthMarketData = 0xF101;
// Compared with the reason given to OnSessionWarning; only this reason reaches the spi.
const int kHeartbeatWarning = 0x2101;
// Set on every session made by CreateSession.
const unsigned int kHeartbeatTimeoutSeconds = 120;
// Body size and head room of the shared request package, allocated once in the constructor.
const int kRequestBodySize = 4000;
const int kRequestHeadRoom = 1000;
// The udpp location of a front is formed in this many bytes.
const size_t kUdpLocationSize = 72;
// Starting value of m_cryptoKeyVersion, set in the constructor.
const char kFirstSupportedVersion[] = "API_20171207_V1";

// Does nothing. Installing it for SIGUSR1 means the signal no longer ends the process through the
// default action.
void IgnoreWakeSignal(int) {}

// Copies at most max characters of a text of size bytes that need not end
// in a NUL.
void CopyText(char* out, const char* in, size_t size, size_t max) {
  // No NUL is written. Every caller zeroes the destination first and leaves at least one zero byte
  // after the copied text. Example: for size 8 and max 8 with no NUL in the input, all 8 bytes are
  // copied and the ninth, already zero, ends the text.
  const size_t length = strnlen(in, size < max ? size : max);
  memcpy(out, in, length);
}

// The answer pattern of the dispatcher for one field class: the callback
// once per record (last flag on the last record of a package whose chain is
// 'L'), or once without a record when none was made.
template <class Field, class Record, class Callback>
void DispatchAnswer(CVorelQdxcUserSpi* spi, CQDXCPackage* package, Callback callback) {
  // The info is looked up once and the same pointer is given to every call. It is null when the
  // package carries no RspInfo field.
  CQDXRspInfoField info;
  const bool hasInfo = package->GetSingleField(&CQDXRspInfoField::m_Describe, &info) > 0;
  auto* publicInfo = hasInfo ? reinterpret_cast<kvq_vemi::CVorelQdxcRspInfoField*>(&info) : nullptr;
  const int requestId = static_cast<int>(package->GetRequestId());
  bool called = false;
  if (spi != nullptr) {
    const char* end = package->Address() + package->Length();
    CNamedFieldIterator it(package->Address(), end, &Field::m_Describe);
    // Each pass decodes a fresh Field, so a record never carries values left over from the one
    // before.
    while (!it.IsEnd()) {
      Field field;
      it.Retrieve(&field);
      it.Next();
      // This is computed after Next, so it is true only for the final record, and only when the
      // package ends its chain. In a package whose chain is not last, every call gets false.
      const bool last = package->GetChain() == CQDXCPackage::kChainLast && it.IsEnd();
      callback(spi, reinterpret_cast<Record*>(&field), publicInfo, requestId, last);
      called = true;
    }
  }
  // With no spi, nothing is called at all. With an spi but no record, the callback still runs
  // once, with a null record and last set to true, so the application sees the info and the end of
  // the answer.
  if (!called && spi != nullptr) {
    callback(spi, static_cast<Record*>(nullptr), publicInfo, requestId, true);
  }
}

}  // namespace

// The reactor goes to the session factory and is kept in m_reactor. The snapshot store made here
// is the last thing the destructor deletes.
CVorelQdxcUserApiImplBase::CVorelQdxcUserApiImplBase(const char* flowPath, CSelectReactor* reactor,
                                                     bool udp, bool multicast,
                                                     CClockSource* queryClock)
    : CNsSessionFactory(reactor, 1),
      m_spi(nullptr),
      m_udp(udp),
      m_multicast(multicast),
      m_multicastReceiver(nullptr),
      m_multicastReceiverStarted(false),
      m_udpReceiver(nullptr),
      m_udpReceiverClock(nullptr),
      m_initCalled(false),
      m_udpReceiverStarted(false),
      m_reactor(reactor),
      m_dialogFlow(nullptr),
      m_dialogRsp(nullptr),
      m_queryFlow(nullptr),
      m_queryRsp(nullptr),
      m_private(nullptr),
      m_public(nullptr),
      m_tradingDayFlow(nullptr),
      m_tradingDay(nullptr),
      m_mdFlowManager(nullptr),
      m_sessionId(0),
      m_snapshotStore(new CVorelTopicDepthMarketDataStorage()),
      m_multicastFilter(nullptr),
      m_queryClock(queryClock),
      m_lirnUserInfo(),
      m_authCode(),
      m_lastLogin(),
      m_handshakeKeyLength(0),
      m_handshakeKey(),
      m_frontPackageVersion(0),
      m_reactorStarted(false),
      m_reactorJoined(false) {
  // Allocated before anything can build a request; every request reuses this one package.
  m_requestPackage.ConstructAllocate(kRequestBodySize, kRequestHeadRoom);
  // A null flowPath is taken as an empty prefix for every flow made from it.
  const char* path = flowPath != nullptr ? flowPath : "";
  m_dialogRsp = new CVorelUserFlow("DialogRsp", path, false);
  m_queryRsp = new CVorelUserFlow("QueryRsp", path, false);
  m_tradingDayFlow = new CVorelUserFlow("TradingDay", path, true);
  m_flowPath = path;
  // The dialog and query subscribers always exist from here on, so the later lookups of these two
  // series never return null.
  CreateSubscriber(CVorelQdxcUserSubscriber::kDialogSeries, m_dialogRsp, 1);
  CreateSubscriber(CVorelQdxcUserSubscriber::kQuerySeries, m_queryRsp, 1);
  m_mdFlowManager = new CVorelMarketDataFlowManager(path);
  // The starting trading day is the phase number stored in the TradingDay flow, turned back into
  // date text of up to 8 characters. The buffer is zeroed so the text stays terminated.
  char day[9] = {};
  const char* text = CDate::LongToDate(m_tradingDayFlow->GetCommPhaseNo());
  CopyText(day, text, strlen(text), 8);
  SetTradingDay(day);
  m_cryptoKeyVersion = kFirstSupportedVersion;
}

CVorelQdxcUserApiImplBase::~CVorelQdxcUserApiImplBase() {
  // The factory is stopped before the subscribers and flows that CreateSession registered on
  // sessions are deleted.
  CAPISessionFactory::Stop();
  WipeSecrets();
  for (auto& entry : m_subscribers) {
    delete entry.second;
  }
  m_subscribers.clear();
  RemoveDialogFlow();
  RemoveQueryFlow();
  delete m_dialogRsp;
  delete m_queryRsp;
  delete m_private;
  delete m_public;
  delete m_tradingDayFlow;
  delete m_mdFlowManager;
  // The receivers' threads complete their records from the store.
  ReleaseUdpReceiver();
  ReleaseMulticastReceiver();
  delete m_snapshotStore;
}

// The no-op handler is installed only when the query fails or the signal still has its default
// action; any other handler, and an ignored signal, is kept. A failed install is only printed.
// Every call returns a new reactor, owned by the caller.
CSelectReactor* CVorelQdxcUserApiImplBase::PrepareCreation() {
  // An application's own handler already keeps the signal from ending the
  // process; it is left in place.
  struct sigaction current;
  if (sigaction(SIGUSR1, nullptr, &current) != 0 || current.sa_handler == SIG_DFL) {
    if (signal(SIGUSR1, IgnoreWakeSignal) == SIG_ERR) {
      printf("SIG_ERR\n");
      fflush(stdout);
    }
  }
  return new CSelectReactor();
}

// ---- life cycle and registration ----

void CVorelQdxcUserApiImplBase::Init() {
  // A thread that could not be created is never stopped or joined.
  m_reactorStarted.store(m_reactor->Create(), std::memory_order_release);
  // Start comes before m_initCalled is set. A receiver created by RegisterFront before this point
  // is started just below, and one created later is started when it is made.
  Start();
  m_initCalled.store(true);
  if (m_udpReceiver.load() != nullptr) {
    StartUdpReceiverOnce();
  }
  if (m_multicastReceiver.load() != nullptr) {
    StartMulticastReceiverOnce();
  }
}

void CVorelQdxcUserApiImplBase::StartUdpReceiverOnce() {
  // The exchange starts the receiver at most once, even when Init and RegisterFront get here on
  // different threads.
  if (!m_udpReceiverStarted.exchange(true)) {
    m_udpReceiver.load()->Init();
  }
}

void CVorelQdxcUserApiImplBase::StartMulticastReceiverOnce() {
  if (!m_multicastReceiverStarted.exchange(true)) {
    m_multicastReceiver.load()->Init();
  }
}

void CVorelQdxcUserApiImplBase::ReleaseMulticastReceiver() {
  // The exchange takes the receiver out of the member first, so no later lookup finds it while it
  // is being released. The multicast filter is cleared before the release.
  CMulticastMDUserApiImplBase* receiver = m_multicastReceiver.exchange(nullptr);
  if (receiver != nullptr) {
    SetMulticastFilter(nullptr);
    receiver->Release();
  }
}

void CVorelQdxcUserApiImplBase::ReleaseUdpReceiver() {
  CUdpMDUserApiImplBase* receiver = m_udpReceiver.exchange(nullptr);
  if (receiver != nullptr) {
    receiver->Release();
  }
}

// Returns 1 only after a successful join. It returns 0 when Init could not start the reactor
// thread, when called on a library thread, or when the join fails.
int CVorelQdxcUserApiImplBase::Join() {
  // On a thread of the library (from a callback) the join could never
  // succeed; nothing is marked, so Release still waits for the thread.
  if (!m_reactorStarted.load(std::memory_order_acquire) || OnLibraryThread()) {
    return 0;
  }
  return JoinReactor() ? 1 : 0;
}

// The mutex keeps Join and Release from joining at the same time. After one success, later calls
// return true without joining again.
bool CVorelQdxcUserApiImplBase::JoinReactor() {
  std::lock_guard<std::mutex> guard(m_joinMutex);
  // Only a join that succeeded counts: after a failed one the thread may
  // still run.
  if (!m_reactorJoined) {
    m_reactorJoined = m_reactor->Join();
  }
  return m_reactorJoined;
}

// True on the main reactor's thread, the connect reactor's thread, or the reactor thread of either
// receiver.
bool CVorelQdxcUserApiImplBase::OnLibraryThread() {
  CUdpMDUserApiImplBase* receiver = GetUdpReceiver();
  CMulticastMDUserApiImplBase* multicast = GetMulticastReceiver();
  return m_reactor->IsCurrentThread() || m_connectReactor.IsCurrentThread() ||
         (receiver != nullptr && receiver->GetSelectReactor()->IsCurrentThread()) ||
         (multicast != nullptr && multicast->GetSelectReactor()->IsCurrentThread());
}

void CVorelQdxcUserApiImplBase::Release() {
  // Joining its own thread would never return.
  if (OnLibraryThread()) {
    fprintf(stderr,
            "CVorelQdxcUserApi::Release refused on a library thread: call it from an "
            "application thread\n");
    return;
  }
  // The connect thread is stopped first. Then the reactor loop is stopped with code 255 and waited
  // for.
  StopConnectThread();
  if (m_reactorStarted.load(std::memory_order_acquire)) {
    m_reactor->Stop(255);
    JoinReactor();
    // What the loop left queued (a session's deletion, a channel handed
    // over at the last moment) is handled here, before the sessions go.
    m_reactor->DispatchEvents();
  }
  // Before the sessions and the object go: their threads' callbacks may
  // make requests, and the multicast receiver's thread sends the
  // channel-ready notice on the current session. No session event reaches
  // them any more.
  ReleaseUdpReceiver();
  ReleaseMulticastReceiver();
  DeleteSessions();
  // Copied because the member is gone after delete this; the reactor is deleted only after the
  // object's destructor has finished.
  CSelectReactor* reactor = m_reactor;
  delete this;
  delete reactor;
}

const char* CVorelQdxcUserApiImplBase::GetTradingDay() {
  return m_tradingDay.load(std::memory_order_acquire);
}

void CVorelQdxcUserApiImplBase::SetTradingDay(const char* day) {
  // At most 8 characters are kept. The release store pairs with the acquire load in GetTradingDay,
  // so another thread reading the pointer sees the whole text.
  m_tradingDays.emplace_back(day, strnlen(day, 8));
  m_tradingDay.store(m_tradingDays.back().c_str(), std::memory_order_release);
}

void CVorelQdxcUserApiImplBase::RegisterFront(char* location) {
  RegisterFront(static_cast<const char*>(location));
}

void CVorelQdxcUserApiImplBase::RegisterFront(const char* location) {
  RegisterConnecter(location);
  if (!m_udp) {
    return;
  }
  if (m_multicast) {
    CreateMulticastReceiver();
    return;
  }
  CUdpMDUserApiImplBase* receiver = UdpReceiverForFront();
  const char* colon = strchr(location, ':');
  if (colon == nullptr || 4 + strlen(colon) >= kUdpLocationSize) {
    printf("RegisterFront: no UDP front for [%s]: it needs ':' and at most %zu characters\n",
           location, kUdpLocationSize - 1);
    fflush(stdout);
    return;
  }
  receiver->RegisterFront((std::string("udpp") + colon).c_str());
  receiver->RegQdxcTcpUserApiImpl(this);
}

// A second call keeps the first receiver. The receiver starts now only if Init has already run;
// otherwise Init starts it.
void CVorelQdxcUserApiImplBase::CreateMulticastReceiver() {
  if (m_multicastReceiver.load() != nullptr) {
    return;
  }
  CMulticastMDUserApiImplBase* receiver =
      new CMulticastMDUserApiImplBase(new CSelectReactor(m_udpReceiverClock), this);
  m_multicastReceiver.store(receiver);
  SetMulticastFilter(receiver);
  if (m_initCalled.load()) {
    StartMulticastReceiverOnce();
  }
}

// Made on the first UDP front, with its own reactor; later fronts reuse the same receiver.
CUdpMDUserApiImplBase* CVorelQdxcUserApiImplBase::UdpReceiverForFront() {
  CUdpMDUserApiImplBase* receiver = m_udpReceiver.load();
  if (receiver == nullptr) {
    receiver =
        new CUdpMDUserApiImplBase(new CSelectReactor(m_udpReceiverClock), m_udpReceiverClock);
    m_udpReceiver.store(receiver);
    if (m_initCalled.load()) {
      StartUdpReceiverOnce();
    }
  }
  return receiver;
}

void CVorelQdxcUserApiImplBase::RegisterNameServer(char* location) {
  CNsSessionFactory::RegisterNameServer(location);
}

void CVorelQdxcUserApiImplBase::RegisterLirnUserInfo(kvq_vemi::CVorelQdxcLirnUserInfoField* info) {
  // The block is zeroed first, so a null info registers an all-zero block. BrokerID takes up to 10
  // characters at offset 0, UserID up to 15 at offset 11, and LoginMode byte 27. The zero bytes at
  // 10 and 26 end the two texts.
  memset(m_lirnUserInfo, 0, sizeof m_lirnUserInfo);
  if (info != nullptr) {
    CopyText(m_lirnUserInfo, info->BrokerID, sizeof info->BrokerID, 10);
    CopyText(m_lirnUserInfo + 11, info->UserID, sizeof info->UserID, 15);
    m_lirnUserInfo[27] = info->LoginMode;
  }
  CNsSessionFactory::RegisterLirnUserInfo(m_lirnUserInfo, kLirnUserInfoLength);
}

void CVorelQdxcUserApiImplBase::RegisterSpi(CVorelQdxcUserSpi* spi) {
  // The release store publishes the spi to the threads that make callbacks. Each handler in this
  // file skips its callback while it is null.
  m_spi.store(spi, std::memory_order_release);
}

// ---- subscribers ----

CVorelQdxcUserSubscriber* CVorelQdxcUserApiImplBase::CreateSubscriber(unsigned short series,
                                                                      CVorelUserFlow* counter,
                                                                      int resumeType) {
  // There is one subscriber per series. A repeat call keeps the first subscriber and its counter
  // flow and changes only the resume type.
  auto found = m_subscribers.find(series);
  if (found == m_subscribers.end()) {
    found = m_subscribers
                .emplace(series, new CVorelQdxcUserSubscriber(this, counter, series, m_queryClock))
                .first;
  }
  found->second->SetResumeType(resumeType);
  return found->second;
}

void CVorelQdxcUserApiImplBase::SubscribePrivateTopic(kvq_vemi::VOREL_TE_RESUME_TYPE resumeType) {
  SubscribeTopic(CVorelQdxcUserSubscriber::kPrivateSeries, resumeType);
}

void CVorelQdxcUserApiImplBase::SubscribePublicTopic(kvq_vemi::VOREL_TE_RESUME_TYPE resumeType) {
  SubscribeTopic(CVorelQdxcUserSubscriber::kPublicSeries, resumeType);
}

void CVorelQdxcUserApiImplBase::SubscribeTopic(unsigned short series, int resumeType) {
  // The reactor thread reads the subscriber map and the session's series
  // without a lock: the change is made there (at once while its loop does
  // not run, and on that thread itself).
  SendEvent(kEventSubscribeTopic, series, &resumeType);
}

int CVorelQdxcUserApiImplBase::HandleEvent(int eventId, unsigned int value, void* pointer) {
  // Only the topic subscription event is handled here; its value is the series and its pointer the
  // resume type. Every other event goes to the factory.
  if (eventId == kEventSubscribeTopic) {
    TakeTopicSubscription(static_cast<unsigned short>(value), *static_cast<int*>(pointer));
    return 0;
  }
  return CNsSessionFactory::HandleEvent(eventId, value, pointer);
}

void CVorelQdxcUserApiImplBase::TakeTopicSubscription(unsigned short series, int resumeType) {
  // Any series other than private is treated as public.
  const bool isPrivate = series == CVorelQdxcUserSubscriber::kPrivateSeries;
  CVorelUserFlow*& counter = isPrivate ? m_private : m_public;
  const bool created = counter == nullptr;
  // The counter flow is made only on the first subscription of a series. A later call just updates
  // the resume type and returns before the steps below.
  if (created) {
    counter = new CVorelUserFlow(isPrivate ? "Private" : "Public", m_flowPath.c_str(), true);
  }
  // Application threads read the map and the resume types under the API
  // lock (a login's resume points, the query flow control).
  CLockGuard<CSpinLock> guard(m_apiLock);
  CVorelQdxcUserSubscriber* subscriber = CreateSubscriber(series, counter, resumeType);
  if (!created) {
    return;
  }
  // Counted as if subscribed before Init: the trading day that a login
  // answer brought, and the live session's notices of the topic.
  if (m_loginDayTaken) {
    subscriber->SetCommPhaseNo(m_tradingDayFlow->GetCommPhaseNo());
  }
  // CreateSession registered only the subscribers that existed then, so a new one is added to the
  // live session here.
  CSession* session = m_sessionId != 0 ? GetSession(m_sessionId) : nullptr;
  if (session != nullptr) {
    static_cast<CQDXCSession*>(session)->RegisterSubscriber(subscriber);
  }
}

CVorelQdxcUserSubscriber* CVorelQdxcUserApiImplBase::GetSubscriber(unsigned short series) {
  auto found = m_subscribers.find(series);
  return found != m_subscribers.end() ? found->second : nullptr;
}

// Each dissemination record moves the subscriber of its series to the record's sequence number.
// Records of a series with no subscriber are skipped.
void CVorelQdxcUserApiImplBase::OnIntlRtnDissemination(CQDXCPackage* package,
                                                       unsigned short /*series*/) {
  CNamedFieldIterator it(package->Address(), package->Address() + package->Length(),
                         &CQDXDisseminationField::m_Describe);
  for (; !it.IsEnd(); it.Next()) {
    CQDXDisseminationField field;
    it.Retrieve(&field);
    CVorelQdxcUserSubscriber* subscriber =
        GetSubscriber(static_cast<unsigned short>(field.SequenceSeries));
    if (subscriber != nullptr) {
      subscriber->MoveTo(field.SequenceNo);
    }
  }
}

// ---- requests ----

void CVorelQdxcUserApiImplBase::PrepareRequest(unsigned int tid, int requestId) {
  // Resets the shared package with the last-chain flag and the current version. Callers hold
  // m_apiLock, because every request uses this one package.
  m_requestPackage.PreparePackage(tid, CQDXCPackage::kChainLast, CQDXCPackage::kVersion);
  m_requestPackage.SetRequestId(static_cast<unsigned int>(requestId));
}

// Returns false when AllocField finds no room; the record is then not written.
bool CVorelQdxcUserApiImplBase::AddRequestField(const CFieldDescribe* describe, const void* record) {
  char* body = m_requestPackage.AllocField(describe->GetFieldID(),
                                           static_cast<unsigned short>(describe->GetStreamSize()));
  if (body == nullptr) {
    return false;
  }
  describe->StructToStream(record, body);
  return true;
}

// Adds one dissemination field per subscriber, holding its series and resume sequence number, in
// the map's key order.
void CVorelQdxcUserApiImplBase::AddResumePoints() {
  for (auto& entry : m_subscribers) {
    CQDXDisseminationField field;
    field.SequenceSeries = static_cast<short>(entry.first);
    field.SequenceNo = entry.second->GetResumeSequenceNo();
    AddRequestField(&CQDXDisseminationField::m_Describe, &field);
  }
}

int CVorelQdxcUserApiImplBase::SendRequest(unsigned int tid, int requestId, TRequestRoute route,
                                           const CFieldDescribe* describe, const void* record,
                                           const CFieldDescribe* describe2, const void* record2) {
  // The lock covers both encoding and routing, so two threads never mix their fields in the shared
  // package.
  CLockGuard<CSpinLock> guard(m_apiLock);
  PrepareRequest(tid, requestId);
  AddRequestField(describe, record);
  if (describe2 != nullptr) {
    AddRequestField(describe2, record2);
  }
  return Route(route);
}

// Any route other than direct or query goes to the dialog flow.
int CVorelQdxcUserApiImplBase::Route(TRequestRoute route) {
  switch (route) {
    case ROUTE_DIRECT:
      return RequestDirectly();
    case ROUTE_QUERY:
      return RequestToQueryFlow();
    default:
      return RequestToDialogFlow();
  }
}

// Returns kNoSession when no session is connected, either because m_sessionId is 0 or because that
// session is no longer found.
int CVorelQdxcUserApiImplBase::RequestDirectly() {
  CSession* session = m_sessionId != 0 ? GetSession(m_sessionId) : nullptr;
  if (session == nullptr) {
    return kNoSession;
  }
  static_cast<CQDXCSession*>(session)->SendRequestPackage(&m_requestPackage);
  return 0;
}

// kNoSession means no flow exists, as before a connect or after a disconnect. kRequestFlowFull
// means the flow is full. MakePackage finishes the package before its bytes are copied into the
// flow.
int CVorelQdxcUserApiImplBase::RequestToDialogFlow() {
  if (m_dialogFlow == nullptr) {
    return kNoSession;
  }
  if (m_dialogFlow->IsFull()) {
    return kRequestFlowFull;
  }
  m_requestPackage.MakePackage();
  m_dialogFlow->Append(m_requestPackage.Address(), m_requestPackage.Length());
  return 0;
}

int CVorelQdxcUserApiImplBase::RequestToQueryFlow() {
  if (m_queryFlow == nullptr) {
    return kNoSession;
  }
  // Checked first: a refused query must not count as outstanding.
  if (m_queryFlow->IsFull()) {
    return kRequestFlowFull;
  }
  // A nonzero flow-control result is returned to the caller unchanged, and the query is not
  // appended.
  const int control = GetSubscriber(CVorelQdxcUserSubscriber::kQuerySeries)->AddOneToFlow();
  if (control != 0) {
    return control;
  }
  m_requestPackage.MakePackage();
  m_queryFlow->Append(m_requestPackage.Address(), m_requestPackage.Length());
  return 0;
}

// ---- request flows ----

void CVorelQdxcUserApiImplBase::CreateDialogFlow(CQDXCSession* session) {
  InstallRequestFlow(&m_dialogFlow, m_dialogRsp, CVorelQdxcUserSubscriber::kDialogSeries, session);
}

void CVorelQdxcUserApiImplBase::CreateQueryFlow(CQDXCSession* session) {
  InstallRequestFlow(&m_queryFlow, m_queryRsp, CVorelQdxcUserSubscriber::kQuerySeries, session);
}

// The new flow replaces the old one under the API lock, so a request thread never appends to a
// deleted flow. The answer counter is then truncated to 0, and the flow is published on its series
// from 0.
void CVorelQdxcUserApiImplBase::InstallRequestFlow(CVorelQdxcUserDialogFlow** slot,
                                                   CVorelUserFlow* answers, unsigned short series,
                                                   CQDXCSession* session) {
  CVorelQdxcUserDialogFlow* flow = new CVorelQdxcUserDialogFlow();
  flow->SetNotifyThread(m_reactor);
  {
    CLockGuard<CSpinLock> guard(m_apiLock);
    delete *slot;
    *slot = flow;
  }
  answers->Truncate(0);
  session->Publish(flow, series, 0);
}

void CVorelQdxcUserApiImplBase::RemoveDialogFlow() {
  delete m_dialogFlow;
  m_dialogFlow = nullptr;
}

void CVorelQdxcUserApiImplBase::RemoveQueryFlow() {
  delete m_queryFlow;
  m_queryFlow = nullptr;
}

// ---- session events ----

CSession* CVorelQdxcUserApiImplBase::CreateSession(CChannel* channel, bool /*fromListener*/) {
  // Each new session gets fresh dialog and query flows and every subscriber that exists now. The
  // object itself handles its packages.
  CQDXCSession* session = new CQDXCSession(m_reactor, channel);
  session->SetHeartbeatTimeout(kHeartbeatTimeoutSeconds);
  CreateDialogFlow(session);
  CreateQueryFlow(session);
  for (auto& entry : m_subscribers) {
    session->RegisterSubscriber(entry.second);
  }
  session->RegisterPackageHandler(this);
  return session;
}

void CVorelQdxcUserApiImplBase::OnSessionConnected(CSession* session) {
  // Flow control of both request series is cleared before the session id is taken and the
  // handshake request is sent.
  GetSubscriber(CVorelQdxcUserSubscriber::kDialogSeries)->CleanControl();
  GetSubscriber(CVorelQdxcUserSubscriber::kQuerySeries)->CleanControl();
  {
    CLockGuard<CSpinLock> guard(m_apiLock);
    m_sessionId = session->GetSessionID();
    CAPISessionFactory::OnSessionConnected(session);
    ResetSessionExchanges();
  }
  ReqApiHandshake();
}

void CVorelQdxcUserApiImplBase::OnSessionDisconnected(CSession* session, int reason) {
  {
    CLockGuard<CSpinLock> guard(m_apiLock);
    printf("CVorelQdxcUserApiImplBase::OnSessionDisconnected[%p][%5d][%5d]\n",
           static_cast<void*>(session), static_cast<int>(session->GetSessionID()), reason);
    fflush(stdout);
    CAPISessionFactory::OnSessionDisconnected(session, reason);
    m_sessionId = 0;
    // The front's package version is set again by the next login answer, in OnRspUserLogin.
    m_frontPackageVersion.store(0, std::memory_order_release);
    ResetSessionExchanges();
    // The flows are dropped under the API lock, so a request then gets kNoSession until the next
    // connect.
    RemoveDialogFlow();
    RemoveQueryFlow();
    CUdpMDUserApiImplBase* receiver = GetUdpReceiver();
    if (receiver != nullptr) {
      receiver->forceSessionDisconnected();
    }
    CMulticastMDUserApiImplBase* multicast = GetMulticastReceiver();
    if (multicast != nullptr) {
      multicast->NotifyGroupStatus(nullptr, nullptr);
    }
  }
  {
    // Not under the API lock: a market-data callback that makes a request
    // holds this lock while it takes the API lock.
    CLockGuard<CSpinLock> guard(m_mdLock);
    m_snapshotStore->ClearAll();
  }
  // The application is told only after both locks are released and the snapshot store is cleared.
  CVorelQdxcUserSpi* spi = GetSpi();
  if (spi != nullptr) {
    spi->OnFrontDisconnected(reason);
  }
}

void CVorelQdxcUserApiImplBase::OnSessionWarning(CSession* /*session*/, int reason, int value) {
  CVorelQdxcUserSpi* spi = GetSpi();
  if (reason == kHeartbeatWarning && spi != nullptr) {
    spi->OnHeartBeatWarning(value);
  }
}

// ---- package routing ----

int CVorelQdxcUserApiImplBase::HandlePackage(CQDXCPackage* package, CQDXCSession* session) {
  // A login package missing its login or info field is dropped with no callback. A successful
  // login updates the trading day and the UDP login before its callback, and a failed one is only
  // dispatched. Every path returns 0.
  switch (package->GetTransactionId()) {
    case kTidUserLogin: {
      CQDXRspUserLoginField login;
      CQDXRspInfoField info;
      if (package->GetSingleField(&CQDXRspUserLoginField::m_Describe, &login) <= 0 ||
          package->GetSingleField(&CQDXRspInfoField::m_Describe, &info) <= 0) {
        return 0;
      }
      if (info.ErrorID == 0) {
        TakeLoginAnswer(package);
      }
      break;
    }
    case kTidRspApiHandshake:
      OnRspApiHandshake(package);
      break;
    case kTidRspVerifyApiKey:
      OnRspVerifyApiKey(package);
      break;
    case kTidMulticastGroup:
      // Never dispatched.
      TakeMulticastGroup(package, session);
      return 0;
    case kTidDepthMarketData:
      // The low 16 bits of the request id serve as the series of the market-data package.
      HandleResponse(package, static_cast<unsigned short>(package->GetRequestId() & 0xFFFF));
      return 0;
    default:
      break;
  }
  HandleResponse(package, 0);
  return 0;
}

void CVorelQdxcUserApiImplBase::TakeMulticastGroup(CQDXCPackage* package, CQDXCSession* session) {
  CMulticastMDUserApiImplBase* receiver = GetMulticastReceiver();
  CQDXMulticastGroupInfoField group;
  if (receiver != nullptr &&
      package->GetSingleField(&CQDXMulticastGroupInfoField::m_Describe, &group) > 0) {
    receiver->NotifyGroupStatus(&group, session != nullptr ? session->GetChannel() : nullptr);
  }
}

// When the login's trading day differs from the current one, the new day is stored and its phase
// number, the low 16 bits of DateToLong, is set on every topic subscriber and the TradingDay flow.
// The dialog and query series are left unchanged. m_loginDayTaken makes later topic subscribers
// take the same phase.
void CVorelQdxcUserApiImplBase::TakeLoginAnswer(CQDXCPackage* package) {
  CQDXRspUserLoginField login;
  package->GetSingleField(&CQDXRspUserLoginField::m_Describe, &login);
  char day[9] = {};
  CopyText(day, login.TradingDay, sizeof login.TradingDay, 8);
  if (strcmp(day, GetTradingDay()) != 0) {
    SetTradingDay(day);
    const unsigned short phase = static_cast<unsigned short>(CDate::DateToLong(day) & 0xFFFF);
    for (auto& entry : m_subscribers) {
      if (entry.first != CVorelQdxcUserSubscriber::kDialogSeries &&
          entry.first != CVorelQdxcUserSubscriber::kQuerySeries) {
        entry.second->SetCommPhaseNo(phase);
      }
    }
    m_tradingDayFlow->SetCommPhaseNo(phase);
    m_loginDayTaken = true;
  }
  // The UDP receiver logs in with the session id from the TCP login answer.
  CUdpMDUserApiImplBase* receiver = GetUdpReceiver();
  if (receiver != nullptr) {
    receiver->ReqUdpUserLogin(login.SessionID);
  }
}

// ---- records of the market-data receivers ----

void CVorelQdxcUserApiImplBase::DeliverReceivedDepthMarketData(CQDXDepthMarketDataField* record) {
  // The same lock guards the store against ClearAll on disconnect. The record is completed from
  // the store before the application sees it.
  CLockGuard<CSpinLock> guard(m_mdLock);
  m_snapshotStore->CompleteTextRecord(record);
  CVorelQdxcUserSpi* spi = GetSpi();
  if (spi != nullptr) {
    spi->OnRtnDepthMarketData(reinterpret_cast<kvq_vemi::CVorelQdxcDepthMarketDataField*>(record));
  }
}

// Quote responses bypass the snapshot store and are passed on without the market-data lock.
void CVorelQdxcUserApiImplBase::DeliverReceivedForQuoteRsp(CQDXForQuoteRspField* record) {
  CVorelQdxcUserSpi* spi = GetSpi();
  if (spi != nullptr) {
    spi->OnRtnForQuoteRsp(reinterpret_cast<kvq_vemi::CVorelQdxcForQuoteRspField*>(record));
  }
}

// Reports whether another thread held the market-data lock at the moment of the try; by the time
// the call returns, that may have changed.
bool CVorelQdxcUserApiImplBase::IsMarketDataLocked() {
  if (!m_mdLock.TryLock()) {
    return true;
  }
  m_mdLock.UnLock();
  return false;
}

// ---- answer handlers of the dispatcher ----

void CVorelQdxcUserApiImplBase::OnRspUserLogin(CQDXCPackage* package, unsigned short /*series*/) {
  // The query frequency and the front's package version are taken before the callback runs, so a
  // request made inside the callback already sees them.
  CQDXQueryFreqField freq;
  if (package->GetSingleField(&CQDXQueryFreqField::m_Describe, &freq) > 0) {
    GetSubscriber(CVorelQdxcUserSubscriber::kQuerySeries)->SetQueryFreq(freq.QueryFreq);
  }
  m_frontPackageVersion.store(package->GetVersion(), std::memory_order_release);
  DispatchAnswer<CQDXRspUserLoginField, kvq_vemi::CVorelQdxcRspUserLoginField>(
      GetSpi(), package,
      [](CVorelQdxcUserSpi* spi, kvq_vemi::CVorelQdxcRspUserLoginField* record,
         kvq_vemi::CVorelQdxcRspInfoField* info, int requestId, bool last) {
        spi->OnRspUserLogin(record, info, requestId, last);
      });
}

// A plain answer: nothing is taken from the package beyond what the callback gets.
void CVorelQdxcUserApiImplBase::OnRspUserPasswordUpdate(CQDXCPackage* package,
                                                        unsigned short /*series*/) {
  DispatchAnswer<CQDXUserPasswordUpdateField, kvq_vemi::CVorelQdxcUserPasswordUpdateField>(
      GetSpi(), package,
      [](CVorelQdxcUserSpi* spi, kvq_vemi::CVorelQdxcUserPasswordUpdateField* record,
         kvq_vemi::CVorelQdxcRspInfoField* info, int requestId, bool last) {
        spi->OnRspUserPasswordUpdate(record, info, requestId, last);
      });
}

// Returns a fixed text with static storage duration, which the caller must not free.
const char* CVorelQdxcUserApi::GetApiVersion() { return "v3.6.3_T_20211224 13:58:10"; }
