// The user API's session factory with name servers: while name servers are
// registered it first connects to one, sends it the registered user
// information and registers the fronts of its reply in place of all fronts
// known so far; then it connects to the fronts. Failed name-server attempts
// are repeated at once until each name server has had its turn, then round
// by round at the interval of a failed attempt. Every third failed front
// attempt or lost session (the end of a name-server exchange counting as
// one) sends it back to a name server. Name-server attempts run on the same
// connect thread as the front attempts, the exchange on the factory's
// thread.
#ifndef QDXC_NAMESERVER_NSSESSIONFACTORY_H
#define QDXC_NAMESERVER_NSSESSIONFACTORY_H

#include <atomic>

#include "channelprotocol/APISessionFactory.h"
#include "nameserver/NsReplyParser.h"
#include "nameserver/NsSessionCallback.h"

class CServiceName;

class CNsSessionFactory : public CAPISessionFactory,
                          public CNsSessionCallback,
                          private CNsReplySink {
 public:
  static const int kMaxUserInfoLength = 64;

  CNsSessionFactory(CReactor* reactor, int maxSessions, CClockSource* connectClock = nullptr);
  // Stops before its name-server part goes.
  ~CNsSessionFactory() override;

  // Adds a name server and starts in name-server mode; before Start.
  void RegisterNameServer(const char* location);
  // The bytes sent to every name server; at most 64. Before Start.
  virtual void RegisterLirnUserInfo(const char* data, int length);
  // Registers one front of a reply as the application's fronts are.
  virtual void RegisterFront(const char* location) = 0;

  // Timer 100 in name-server mode: a name-server attempt unless an exchange
  // is under way; timer 102: the end of an exchange.
  void OnTimer(int timerId) override;
  // 0x2002 counts failures and chooses between name servers and fronts;
  // 0x2003 in name-server mode starts an exchange.
  int HandleEvent(int eventId, unsigned int value, void* pointer) override;

  // The reply parser, for each piece of the reply.
  int HandlePackage(CNsPackage* package, CNsSession* session) override;
  void OnNsSessionDisconnected(int reason) override;

  bool IsNameServerMode() const { return m_nameServerMode.load(std::memory_order_acquire); }
  int GetFailureCount() const { return m_failureCount.load(std::memory_order_acquire); }

 protected:
  void InterruptConnects() override;
  void DisconnectOnStop() override;

 private:
  bool HasNameServers() const { return m_nameServersRegistered.load(std::memory_order_acquire); }
  void OnNotConnected(unsigned int value);
  void StartExchange(CChannel* channel);
  void SendUserInfo();
  void EndExchange();

  void OnReplyStarted() override;
  void OnReplyEntry(const TNsReplyEntry& entry) override;

  CAPIConnecterManager* m_nameServerManager;
  CNsSession* m_nameServerSession;
  // The channel of the current exchange; only compared, and forgotten as
  // soon as its session is lost, so a later channel at the same address is
  // never taken for it.
  CChannel* m_nameServerChannel;
  std::atomic<bool> m_nameServerMode;
  std::atomic<bool> m_nameServersRegistered;
  std::atomic<int> m_failureCount;
  // Failed name-server attempts since the last that reached a name server;
  // the factory's thread only.
  int m_nameServerFailuresInARow;
  CNsReplyParser m_replyParser;
  // The name server whose reply is being read.
  CServiceName* m_answeringNameServer;
  char m_userInfo[kMaxUserInfoLength];
  int m_userInfoLength;
};

#endif
