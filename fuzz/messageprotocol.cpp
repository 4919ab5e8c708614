// Arbitrary bytes from a front through the whole trading session: channel
// protocol, link layer, compression layer and message protocol, with
// subscribers for series 1 to 4 and a package callback. Read sizes follow
// the first input byte. Traps when a subscriber gets a package out of
// sequence, when the callback gets a package of a subscribed series, or when
// anything is delivered after the session ended.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "event/SelectReactor.h"
#include "messageprotocol/QDXCPackage.h"
#include "messageprotocol/QDXCSession.h"
#include "messageprotocol/QDXCSessionCallback.h"
#include "messageprotocol/QDXCSubscriber.h"
#include "network/Channel.h"
#include "support/FuzzInputChannel.h"

namespace {

// Read sizes stepping through 1 to 4400 bytes.
size_t SteppedReadSize(unsigned read, unsigned step) { return 1 + (step * (read + 1)) % 4400; }

struct CState {
  CQDXCSession* session = nullptr;
  bool ended = false;
};

class CCheckingSubscriber : public CQDXCSubscriber {
 public:
  CCheckingSubscriber(unsigned short series, CState* state) : m_series(series), m_state(state) {}
  void SetCommPhaseNo(unsigned short /*phase*/) override { m_count = 0; }
  unsigned short GetSequenceSeries() override { return m_series; }
  int GetReceivedCount() override { return m_count; }
  int HandleMessage(CQDXCPackage* package) override {
    if (m_state->ended || package->GetSequenceSeries() != m_series ||
        package->GetSequenceNumber() != static_cast<unsigned int>(m_count) + 1u ||
        package->Length() != package->GetQDXCContentLength()) {
      __builtin_trap();
    }
    ++m_count;
    return 0;
  }

 private:
  unsigned short m_series;
  int m_count = 0;
  CState* m_state;
};

class CCheckingCallback : public CQDXCSessionCallback {
 public:
  explicit CCheckingCallback(CState* state) : m_state(state) {}
  int HandlePackage(CQDXCPackage* package, CQDXCSession* session) override {
    const unsigned short series = package->GetSequenceSeries();
    if (m_state->ended || session != m_state->session || (series >= 1 && series <= 4) ||
        package->Length() != package->GetQDXCContentLength()) {
      __builtin_trap();
    }
    return 0;
  }

 private:
  CState* m_state;
};

class CWatchingSession : public CQDXCSession {
 public:
  CWatchingSession(CReactor* reactor, CChannel* channel, CState* state)
      : CQDXCSession(reactor, channel), m_state(state) {}
  void OnChannelLost(int /*reason*/) override { m_state->ended = true; }

 private:
  CState* m_state;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) {
    return 0;
  }
  CSelectReactor reactor;
  CState state;
  CFuzzInputChannel* channel =
      new CFuzzInputChannel(data + 1, size - 1, SteppedReadSize, 1u + data[0] * 97u);
  CWatchingSession* session = new CWatchingSession(&reactor, channel, &state);
  state.session = session;
  CCheckingSubscriber s1(1, &state), s2(2, &state), s3(3, &state), s4(4, &state);
  for (CQDXCSubscriber* s :
       {static_cast<CQDXCSubscriber*>(&s1), static_cast<CQDXCSubscriber*>(&s2),
        static_cast<CQDXCSubscriber*>(&s3), static_cast<CQDXCSubscriber*>(&s4)}) {
    session->RegisterSubscriber(s);
  }
  CCheckingCallback callback(&state);
  session->RegisterPackageHandler(&callback);

  for (int rounds = 0; channel->InputLeft() && !state.ended && rounds < 100000; ++rounds) {
    session->HandleInput();
  }
  if (state.ended) {
    reactor.DispatchEvents();  // the session deletes itself
  } else {
    delete session;
  }
  return 0;
}
