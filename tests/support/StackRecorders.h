// Recorders for what a protocol stack hands out: events to its error
// handler, packages to its package handler, and the session callbacks.
#ifndef QDXC_TESTS_SUPPORT_STACKRECORDERS_H
#define QDXC_TESTS_SUPPORT_STACKRECORDERS_H

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "channelprotocol/ProtocolCallback.h"
#include "channelprotocol/SessionCallback.h"
#include "datastruct/Package.h"
#include "event/EventHandler.h"

// Records every event it is sent: (id, parameter).
class CEventRecorder : public CEventHandler {
 public:
  explicit CEventRecorder(CReactor* reactor) : CEventHandler(reactor) {}
  int HandleEvent(int eventId, unsigned int param, void* /*pointer*/) override {
    events.emplace_back(eventId, param);
    return 0;
  }
  std::vector<std::pair<int, unsigned int>> events;
};

// Records the window and active id of every package handed to it and
// answers with scripted results (0 once the script is used up).
class CPackageRecorder : public CProtocolCallback {
 public:
  int HandlePackage(CPackage* package, CProtocol* /*protocol*/) override {
    bodies.emplace_back(package->Address(), package->Length());
    ids.push_back(package->GetActiveID());
    buffers.push_back(package->GetPackageBuffer());
    if (results.empty()) {
      return 0;
    }
    const int result = results.front();
    results.pop_front();
    return result;
  }
  std::deque<int> results;
  std::vector<std::string> bodies;
  std::vector<int> ids;
  std::vector<const void*> buffers;
};

// Records the session callbacks: "connected", "lost <reason>" and
// "warning <reason> <value>".
class CSessionRecorder : public CSessionCallback {
 public:
  void OnSessionConnected(CSession* /*session*/) override { calls.push_back("connected"); }
  void OnSessionDisconnected(CSession* /*session*/, int reason) override {
    calls.push_back("lost " + std::to_string(reason));
  }
  void OnSessionWarning(CSession* /*session*/, int reason, int value) override {
    calls.push_back("warning " + std::to_string(reason) + " " + std::to_string(value));
  }
  std::vector<std::string> calls;
};

#endif
