// Test doubles for the owner of a message session: a subscriber that counts
// what it accepts, and a package callback that records what it is given.
#ifndef QDXC_TESTS_MESSAGEPROTOCOL_MESSAGERECORDERS_H
#define QDXC_TESTS_MESSAGEPROTOCOL_MESSAGERECORDERS_H

#include <atomic>
#include <string>
#include <vector>

#include "messageprotocol/QDXCPackage.h"
#include "messageprotocol/QDXCSessionCallback.h"
#include "messageprotocol/QDXCSubscriber.h"

// What a package carried when it was delivered: series, number, transaction
// id and body.
struct TDelivered {
  unsigned short series;
  unsigned int number;
  unsigned int tid;
  std::string body;
  bool operator==(const TDelivered& o) const {
    return series == o.series && number == o.number && tid == o.tid && body == o.body;
  }
};

inline TDelivered DeliveredOf(CQDXCPackage* package) {
  return TDelivered{package->GetSequenceSeries(), package->GetSequenceNumber(),
                    package->GetTransactionId(),
                    std::string(package->Address(), static_cast<size_t>(package->Length()))};
}

class CTestSubscriber : public CQDXCSubscriber {
 public:
  CTestSubscriber(unsigned short series, int count) : m_series(series), m_count(count) {}
  void SetCommPhaseNo(unsigned short phase) override {
    phases.push_back(phase);
    m_count = 0;
  }
  unsigned short GetSequenceSeries() override { return m_series; }
  int GetReceivedCount() override { return m_count.load(); }
  int HandleMessage(CQDXCPackage* package) override {
    received.push_back(DeliveredOf(package));
    ++m_count;
    return 0;
  }

  std::vector<TDelivered> received;
  std::vector<unsigned short> phases;

 private:
  unsigned short m_series;
  std::atomic<int> m_count;
};

// Records every package and consumes it.
class CCallbackRecorder : public CQDXCSessionCallback {
 public:
  int HandlePackage(CQDXCPackage* package, CQDXCSession* session) override {
    received.push_back(DeliveredOf(package));
    sessions.push_back(session);
    return 0;
  }
  std::vector<TDelivered> received;
  std::vector<CQDXCSession*> sessions;
};

#endif
