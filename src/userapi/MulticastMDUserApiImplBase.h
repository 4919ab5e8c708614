// The multicast market-data receiver of a user API object created with both
// the UDP and the multicast flag. The front names a group (address, port,
// source) in its group notice on the trading session; the receiver joins the
// group on one local interface after the other (the trading session's local
// address first) until a datagram from the source arrives, tells the front
// through the API object that the channel works, and turns the group's text
// records into the application's depth market data and for-quote callbacks,
// filtered by the instruments and exchanges the application subscribed to.
//
// Threads: the walk, the timer, the input and the application's callbacks of
// this receiver run on the receiver's own reactor thread. The API object
// calls NotifyGroupStatus on its reactor thread; the work is posted here.
// The filter sets are changed on application threads and read and cleared
// here, under a guard of their own that is never held during a callback.
#ifndef QDXC_USERAPI_MULTICASTMDUSERAPIIMPLBASE_H
#define QDXC_USERAPI_MULTICASTMDUSERAPIIMPLBASE_H

#include <netinet/in.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/QdxData.h"
#include "event/EventHandler.h"
#include "udpmarketdata/UdpMDPackage.h"
#include "userapi/MulticastSubscriptionFilter.h"

class CChannel;
class CSelectReactor;
class CVorelQdxcUserSpi;
class CVorelQdxcUserApiImplBase;

class CMulticastMDUserApiImplBase : public CEventHandler, public IMulticastSubscriptionFilter {
 public:
  // The receiver's events, posted to its own thread.
  enum TEvent {
    // param: the serial of the notice kept in the pending slot.
    EVENT_GROUP_NOTICE = 0x42000,
    EVENT_SESSION_LOST = 0x42001,
    // param: the walk generation it was posted in; a stale one is dropped.
    EVENT_NEXT_INTERFACE = 0x42002,
  };
  // One-shot in use: OnTimer kills it at once.
  static const int kWalkTimer = 1000;
  static const int kJoinWaitMs = 10000;
  static const int kPauseMs = 5000;
  static const int kDatagramSize = 2048;
  static const size_t kInstrumentLength = 30;
  static const size_t kExchangeLength = 8;
  static const size_t kInterfaceTextLength = 32;

  // Lives on reactor (not started here; Release deletes it) for api, which
  // receives the records and sends the channel-ready notice.
  CMulticastMDUserApiImplBase(CSelectReactor* reactor, CVorelQdxcUserApiImplBase* api);
  ~CMulticastMDUserApiImplBase() override;

  // One datagram from the group socket.
  int HandleInput() override;
  // Timer 1000: the next interface unless a datagram made the receiver ready.
  void OnTimer(int timerId) override;
  int HandleEvent(int eventId, unsigned int param, void* pointer) override;
  // The group socket for input; none without one.
  void GetIds(int* readId, int* writeId) override;

  // Builds the interface list, starts the reactor's thread and registers the
  // receiver for input.
  virtual void Init();
  // Waits for the reactor's thread; true when it was joined.
  virtual bool Join();
  // Stops and joins the thread, deletes the receiver and its reactor. From
  // an application thread; nothing of the receiver runs after it returns.
  virtual void Release();

  // With a group: a new notice of the trading session on channel (null: no
  // channel); its local IPv4 address is read here, on the caller's thread,
  // and travels with the notice. Without a group: the trading session is
  // lost. Either is posted to the receiver's thread.
  void NotifyGroupStatus(const CQDXMulticastGroupInfoField* group, CChannel* channel);

  // The filter sets, from the API object's subscriptions (any thread).
  void SubscribeMarketData(char** instrumentIds, int count) override;
  void UnSubscribeMarketData(char** instrumentIds, int count) override;
  void SubscribeMarketDataByExchange(kvq_vemi::CVorelQdxcExchangeField* exchanges,
                                     int count) override;
  void UnSubscribeMarketDataByExchange(kvq_vemi::CVorelQdxcExchangeField* exchanges,
                                       int count) override;
  // The filter decision: the exchange subscribed, else the instrument.
  bool Delivers(const char* exchangeId, const char* instrumentId);

  // The records of the group, on the receiver's thread.
  void OnIntlRtnDepthMarketData(CUdpMDPackage* package);
  void OnIntlRtnForQuoteRsp(CUdpMDPackage* package);

  // Test seams, set before the first group notice: the walk's two
  // intervals, and the calls that create the group socket and make it
  // non-blocking.
  void SetWalkIntervals(int joinWaitMs, int pauseMs);
  void SetSocketCall(int (*call)(int domain, int type, int protocol)) { m_createSocket = call; }
  void SetNonBlockingCall(bool (*call)(int descriptor)) { m_setNonBlocking = call; }

  // The dotted IPv4 address of the channel's local end, "0.0.0.0" without
  // one (no channel, a failed call, not IPv4).
  static std::string LocalAddressOf(CChannel* channel);
  // The local IPv4 interface addresses, in the system's order; empty when
  // the enumeration fails.
  static std::vector<std::string> GetInterfaceInfo();

  CSelectReactor* GetSelectReactor() const { return m_selectReactor; }

 private:
  // The last notice handed over, waiting for the receiver's thread.
  struct TPendingNotice {
    unsigned int serial = 0;
    CQDXMulticastGroupInfoField group;
    std::string localAddress;
  };
  using TFilterSet = std::map<std::string, bool, std::less<>>;

  void TakeGroupNotice(unsigned int serial);
  // The trading session is lost: the walk ends, the filters are cleared.
  void Reset();
  // Posts the next step of the current walk.
  void PostNextInterface();
  void NextInterface(unsigned int generation);
  void JoinGroup(const std::string& interfaceAddress);
  // Ready false, the timer killed, the group socket closed; with the filters
  // also every filter entry marked not subscribed.
  void Clear(bool filters);
  void CloseSocket();
  // Inserts the entry when missing and sets its flag; under the guard.
  static void Mark(TFilterSet* set, std::string_view key, bool subscribed);
  void MarkInstruments(char** instrumentIds, int count, bool subscribed);
  void MarkExchanges(kvq_vemi::CVorelQdxcExchangeField* exchanges, int count, bool subscribed);
  static bool Subscribed(const TFilterSet& set, const char* key, size_t limit);
  CVorelQdxcUserSpi* Spi() const;

  CSelectReactor* m_selectReactor;
  CVorelQdxcUserApiImplBase* m_api;
  int m_socket;
  sockaddr_in m_expectedSource;
  CUdpMDPackage m_package;
  char m_buffer[kDatagramSize + 1];
  CQDXMulticastGroupInfoField m_group;
  std::string m_localAddress;
  bool m_ready;
  std::vector<std::string> m_interfaces;
  size_t m_walkPosition;
  // Bumped by every group notice and every reset: a step of the walk still
  // queued from before belongs to an older walk and is dropped.
  unsigned int m_walkGeneration;
  int m_joinWaitMs;
  int m_pauseMs;
  int (*m_createSocket)(int domain, int type, int protocol);
  bool (*m_setNonBlocking)(int descriptor);
  std::atomic<bool> m_started;

  std::mutex m_pendingMutex;
  TPendingNotice m_pending;

  std::mutex m_filterMutex;
  TFilterSet m_instruments;
  TFilterSet m_exchanges;
};

#endif
