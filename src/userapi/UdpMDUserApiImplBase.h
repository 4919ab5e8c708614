// The peer-to-peer UDP market-data receiver of a user API object created
// with the UDP flag: one UDP session to the front (the same host and port as
// the trading front, scheme "udpp"), a login on it with the SessionID of the
// trading session's login answer, repeated every second until the front
// acknowledges it, and the front's text records turned into the
// application's depth market data and for-quote callbacks.
//
// Threads: the receiver, its sessions, its timer and the application's
// callbacks of this receiver run on the receiver's own reactor thread; its
// connecter manager opens the channels on a thread of its own. The API
// object calls ReqUdpUserLogin and forceSessionDisconnected on its reactor
// thread; both post their work to the receiver's thread.
#ifndef QDXC_USERAPI_UDPMDUSERAPIIMPLBASE_H
#define QDXC_USERAPI_UDPMDUSERAPIIMPLBASE_H

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "ptopudpchannelprotocol/PTOPUdpSessionFactory.h"
#include "udpmarketdata/UdpMDSessionCallback.h"

class CClockSource;
class CSelectReactor;
class CUdpMDPackage;
class CUdpMDSession;
class CVorelQdxcUserApiImplBase;

class CUdpMDUserApiImplBase : public CPTOPUdpSessionFactory, public CUdpMDSessionCallback {
 public:
  // The receiver's events, posted to its own thread.
  enum TEvent {
    // param: the trading SessionID.
    EVENT_UDP_USER_LOGIN = 0x41920,
    EVENT_FORCE_DISCONNECT = 0x41921,
  };
  static const int kLoginTimer = 1028;
  static const int kLoginIntervalMs = 1000;
  // The reason of a disconnect forced by the loss of the trading session.
  static const int kForcedDisconnectReason = 0x1006;

  // Lives on reactor (not started here; Release deletes it). connectClock:
  // the clock of the connecter manager's retry timers (null: the wall clock).
  explicit CUdpMDUserApiImplBase(CSelectReactor* reactor, CClockSource* connectClock = nullptr);
  // Stops the factory (every session disconnected with reason 0), kills the
  // login timer and frees the login package.
  ~CUdpMDUserApiImplBase() override;

  // Timer 1028: the login again while not acknowledged.
  void OnTimer(int timerId) override;
  // The receiver's own events; any other goes to the factory.
  int HandleEvent(int eventId, unsigned int param, void* pointer) override;
  // A market-data session with this receiver as its package handler and the
  // heartbeat off.
  CPTOPUdpSession* CreateSession(CChannel* channel, bool fromListener) override;
  // The session becomes the current one.
  void OnSessionConnected(CPTOPUdpSession* session) override;
  // Not logged in any more; the current session is gone when it was this one.
  void OnSessionDisconnected(CPTOPUdpSession* session, int reason) override;

  // Starts the reactor's thread, then the connecter manager.
  virtual void Init();
  // Waits for the reactor's thread; true when it was joined.
  virtual bool Join();
  // Stops and joins the threads, deletes the receiver and its reactor. From
  // an application thread; nothing of the receiver runs after it returns.
  virtual void Release();
  // The owning API object, which receives the records; before it is known
  // every datagram is ignored. Any thread.
  virtual void RegQdxcTcpUserApiImpl(CVorelQdxcUserApiImplBase* api);
  // A front of this receiver (a "udpp" location).
  virtual void RegisterFront(const char* location);
  // After a good trading login answer: keeps the SessionID and sends the
  // login on the current session, if any. Posted to the receiver's thread.
  virtual void ReqUdpUserLogin(int sessionId);
  // After the trading session was lost: closes the current UDP session, if
  // any, and forgets the SessionID; the connecter opens a new channel.
  // Posted to the receiver's thread.
  virtual void forceSessionDisconnected();
  // A record of the UDP session (receiver's thread); returns 0.
  int HandlePackage(CUdpMDPackage* package, CUdpMDSession* session) override;
  virtual void OnIntlRtnDepthMarketData(CUdpMDPackage* package, unsigned short series);
  virtual void OnIntlRtnForQuoteRsp(CUdpMDPackage* package);

  // The fronts registered so far, in order.
  std::vector<std::string> GetFronts();
  CSelectReactor* GetSelectReactor() const { return m_selectReactor; }

 private:
  void TakeUdpUserLogin(int sessionId);
  void ForceDisconnect();
  // Writes the login datagram of the stored SessionID to the current session.
  void SendLogin();

  CUdpMDPackage* m_loginPackage;
  bool m_loggedIn;
  int m_tradingSessionId;
  CUdpMDSession* m_session;
  CSelectReactor* m_selectReactor;
  std::atomic<CVorelQdxcUserApiImplBase*> m_api;
  std::atomic<bool> m_started;
  std::mutex m_frontsMutex;
  std::vector<std::string> m_fronts;
};

#endif
