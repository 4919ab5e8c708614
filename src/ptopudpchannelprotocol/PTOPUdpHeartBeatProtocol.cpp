/*
 * Passes datagrams through unchanged in both directions and stamps the reactor time of each one in
 * m_lastActivity. Received 2-byte datagrams stop here. Once enabled, the heartbeat timer sends the
 * reusable heartbeat package when the stamp is more than kIdleSeconds old.
 */
#include "ptopudpchannelprotocol/PTOPUdpHeartBeatProtocol.h"

#include "channelprotocol/SessionEvents.h"
#include "event/Reactor.h"
#include "ptopudpchannelprotocol/PTOPUdpHeartBeatPackage.h"

namespace {

const int kHeartBeatBufferSize = 1024;

}  // namespace

CPTOPUdpHeartBeatProtocol::CPTOPUdpHeartBeatProtocol(CReactor* reactor)
    : CProtocol(reactor, kHeaderReserve, new CPTOPUdpHeartBeatPackage(),
                new CPTOPUdpHeartBeatPackage()),
      m_lastActivity(reactor->GetSeconds()),
      m_heartbeatOn(false),
      m_heartBeatPackage(new CPTOPUdpHeartBeatPackage()) {
  // 1024 bytes for a 2-byte heartbeat; building one needs at least 2.
  m_heartBeatPackage->ConstructAllocate(kHeartBeatBufferSize, 0);
}

CPTOPUdpHeartBeatProtocol::~CPTOPUdpHeartBeatProtocol() { m_heartBeatPackage->Release(); }

void CPTOPUdpHeartBeatProtocol::Touch() {
  // Relaxed order is enough, because the value is a lone timestamp and no other data is published
  // through it.
  m_lastActivity.store(m_reactor->GetSeconds(), std::memory_order_relaxed);
}

void CPTOPUdpHeartBeatProtocol::EnableHeartbeat(bool on) {
  // A call that repeats the current setting neither re-arms nor kills the timer.
  if (on == m_heartbeatOn) {
    return;
  }
  if (on) {
    SetTimer(kHeartBeatTimer, kHeartBeatIntervalMs);
  } else {
    KillTimer(kHeartBeatTimer);
  }
  m_heartbeatOn = on;
}

void CPTOPUdpHeartBeatProtocol::OnTimer(int timerId) {
  if (timerId != kHeartBeatTimer) {
    return;
  }
  // For example, last activity at 100 and now 105 gives 5, which is more than 4, so a heartbeat is
  // sent; at 104 the difference is 4 and nothing is sent.
  if (m_reactor->GetSeconds() - GetLastActivity() > kIdleSeconds) {
    SendHeartBeat();
  }
}

int CPTOPUdpHeartBeatProtocol::SendHeartBeat() {
  m_heartBeatPackage->MakePTOPUdpHeartBeatPackage();
  // Touching before Send makes the heartbeat itself count as activity, so the next one waits for
  // another idle stretch.
  Touch();
  const int result = Send(m_heartBeatPackage, nullptr);
  if (result < 0) {
    ReportError(SESSION_EVENT_UDP_HEARTBEAT_FAILED, 0);
  }
  return result;
}

int CPTOPUdpHeartBeatProtocol::Push(CPackage* package, CProtocol* upper) {
  Touch();
  return CProtocol::Push(package, upper);
}

int CPTOPUdpHeartBeatProtocol::Pop(CPackage* package) {
  Touch();
  // Any 2-byte datagram is treated as a heartbeat, whatever its content.
  if (package->Length() == CPTOPUdpHeartBeatPackage::kHeartBeatLength) {
    CProtocolCallback* handler = GetPackageHandler();
    // Without a handler the heartbeat is dropped and 0 is returned.
    return handler != nullptr ? handler->HandlePackage(package, this) : 0;
  }
  return CProtocol::Pop(package);
}

int CPTOPUdpHeartBeatProtocol::OnRecvErrorPackage(CPackage* /*package*/) {
  ReportError(SESSION_EVENT_UDP_HEARTBEAT_BAD_PACKAGE, 0);
  return 0;
}
