// Session factories for tests: the factory's reactor thread runs on a clock
// the test moves, and a factory subclass records what reaches it (the
// attempt results, the sessions it makes, the fronts it registers), so that
// a test can wait for them from its own thread.
#ifndef QDXC_TESTS_SUPPORT_RECORDINGFACTORY_H
#define QDXC_TESTS_SUPPORT_RECORDINGFACTORY_H

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "channelprotocol/APISessionFactory.h"
#include "channelprotocol/FactoryEvents.h"
#include "channelprotocol/Session.h"
#include "event/SelectReactor.h"
#include "network/Channel.h"
#include "support/BoundedWait.h"
#include "support/ManualClock.h"
#include "tcpnetwork/LoopbackPeer.h"

// A reactor that counts its loop passes.
class CCountingReactor : public CSelectReactor {
 public:
  explicit CCountingReactor(CClockSource* clock) : CSelectReactor(clock) {}
  void DispatchIOs() override {
    CSelectReactor::DispatchIOs();
    m_passes.fetch_add(1);
  }
  // Waits until two more passes have ended: whatever was due when this was
  // called (timers, events) has been handled.
  bool SettlePasses() {
    int target = m_passes.load() + 2;
    return WaitUntil([&] { return m_passes.load() >= target; });
  }

 private:
  std::atomic<int> m_passes{0};
};

// What a factory saw, readable from the test's thread.
struct TFactoryRecord {
  std::mutex mutex;
  std::vector<unsigned int> notConnected;  // values of event 0x2002
  std::vector<int> sessionPorts;           // local port of each session's socket
  std::vector<std::string> fronts;         // locations registered from replies
  std::atomic<int> refuseSessions{0};      // sessions still to refuse

  size_t Count(unsigned int value) {
    std::lock_guard<std::mutex> guard(mutex);
    size_t count = 0;
    for (unsigned int v : notConnected) {
      count += v == value ? 1 : 0;
    }
    return count;
  }
  size_t Sessions() {
    std::lock_guard<std::mutex> guard(mutex);
    return sessionPorts.size();
  }
  std::vector<std::string> Fronts() {
    std::lock_guard<std::mutex> guard(mutex);
    return fronts;
  }
};

// Factory makes plain sessions; the records go to record.
template <class Factory>
class TRecordingFactory : public Factory {
 public:
  TRecordingFactory(CReactor* reactor, CClockSource* connectClock, TFactoryRecord* record,
                    int wanted = 1)
      : Factory(reactor, wanted, connectClock), m_record(record) {}
  ~TRecordingFactory() override { this->Stop(); }

  CSession* CreateSession(CChannel* channel, bool /*fromListener*/) override {
    if (m_record->refuseSessions.load() > 0) {
      m_record->refuseSessions.fetch_sub(1);
      return nullptr;
    }
    std::lock_guard<std::mutex> guard(m_record->mutex);
    m_record->sessionPorts.push_back(LocalPortOf(channel->GetSelectId()));
    return new CSession(this->GetReactor(), channel, 4096);
  }
  int HandleEvent(int eventId, unsigned int value, void* pointer) override {
    if (eventId == FACTORY_EVENT_NOT_CONNECTED) {
      std::lock_guard<std::mutex> guard(m_record->mutex);
      m_record->notConnected.push_back(value);
    }
    return Factory::HandleEvent(eventId, value, pointer);
  }

 protected:
  TFactoryRecord* m_record;
};

// A factory on its own reactor thread, both on controlled clocks: the
// factory's (timers) and the connect thread's (random seeds).
template <class Factory>
struct TFactoryFixture {
  explicit TFactoryFixture(int wanted = 1, long long connectSeconds = 1700000000)
      : connectClock(connectSeconds),
        reactor(&clock),
        factory(&reactor, &connectClock, &record, wanted) {
    reactor.Create();
  }
  ~TFactoryFixture() {
    factory.Stop();
    reactor.Stop(0);
    reactor.Join();
  }

  CManualClock clock;
  CManualClock connectClock;
  CCountingReactor reactor;
  TFactoryRecord record;
  Factory factory;
};

#endif
