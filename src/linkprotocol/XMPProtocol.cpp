/*
 * Implements the XMP link layer's liveness rules on top of CProtocol. Every sent package stamps
 * the last write and every received one the last read, in reactor seconds. A once-a-second timer
 * compares these stamps with the time-outs: silence on this side sends a heartbeat, and silence
 * from the peer reports a warning and then a read time-out to the error handler. A write time-out
 * announced by the peer is consumed in Pop and can reset this side's read time-out.
 */
#include "linkprotocol/XMPProtocol.h"

#include "channelprotocol/SessionEvents.h"
#include "event/Reactor.h"
#include "linkprotocol/XMPPackage.h"
#include "utility/BigEndian.h"

namespace {

const int kHeartbeatTimer = 1;
const int kHeartbeatIntervalMs = 1000;
const unsigned int kDefaultWriteTimeout = 15;
const unsigned int kDefaultReadTimeout = 30;
const unsigned int kDefaultWarningTimeout = 20;
const unsigned int kMinReadTimeout = 4;
const unsigned char kWriteTimeoutDataLength = 4;
const unsigned char kWriteTimeoutExtensionLength = kWriteTimeoutDataLength + 2;

}  // namespace

CXMPProtocol::CXMPProtocol(CReactor* reactor)
    : CProtocol(reactor, kHeaderReserve, new CXMPPackage, new CXMPPackage),
      m_lastWrite(Now()),
      m_lastRead(Now()),
      m_lastReadOrWarning(Now()),
      m_heartbeatOn(false),
      m_writeTimeout(kDefaultWriteTimeout),
      m_readTimeout(kDefaultReadTimeout),
      m_warningTimeout(kDefaultWarningTimeout),
      m_requestedTimeout(kDefaultReadTimeout),
      m_heartbeatMode(0),
      m_readTimeOutSeconds(0),
      m_writeTimeOutSeconds(0) {
  // m_heartbeatOn starts false, so this call is not skipped and the timer is actually set.
  EnableHeartbeat(true);
}

unsigned int CXMPProtocol::Now() const { return GetReactor()->GetSeconds(); }

unsigned int CXMPProtocol::Since(std::atomic<unsigned int>& stamp, unsigned int now) {
  const unsigned int then = stamp.load();
  // Example: a stamp of 100 and a now of 90 move the stamp to 90 and give 0.
  if (now < then) {
    stamp.store(now);
    return 0;
  }
  return now - then;
}

void CXMPProtocol::EnableHeartbeat(bool on) {
  if (on == m_heartbeatOn) {
    return;
  }
  if (on) {
    SetTimer(kHeartbeatTimer, kHeartbeatIntervalMs);
  } else {
    KillTimer(kHeartbeatTimer);
  }
  m_heartbeatOn = on;
}

void CXMPProtocol::SetHeartbeatTimeout(unsigned int timeout) {
  // Compared with what was asked for, not with the raised minimum, so that
  // asking for a value below 4 twice does not tell the peer twice.
  if (timeout == m_requestedTimeout) {
    return;
  }
  m_requestedTimeout = timeout;
  // Example: 10 gives read 10 and warning 5, and tells the peer 3; 2 gives read 4 and warning 1,
  // and tells the peer 1.
  m_readTimeout = timeout < kMinReadTimeout ? kMinReadTimeout : timeout;
  m_warningTimeout = timeout / 2;
  SendWriteTimeout((m_readTimeout - 1) / 3);
}

void CXMPProtocol::SetWriteTimeout(CXMPPackage* package) {
  // Only a consistent extension is applied: 4 data bytes and an extension
  // length that counts exactly those.
  if (package->GetExtensionDataLength() != kWriteTimeoutDataLength ||
      package->GetExtensionLength() != kWriteTimeoutExtensionLength) {
    return;
  }
  // With heartbeat mode bit 0 set, a peer announcing 9 seconds sets the read time-out to 31, which
  // in turn announces (31 - 1) / 3 = 10 to the peer.
  const unsigned int seconds =
      static_cast<unsigned int>(GetBigEndian(package->GetExtensionData(), kWriteTimeoutDataLength));
  m_writeTimeout = seconds;
  if ((m_heartbeatMode & 1) != 0) {
    SetHeartbeatTimeout(seconds * 3 + 4);
  }
}

int CXMPProtocol::SendControl(unsigned char tag, unsigned char length, const unsigned char* data) {
  // A package of its own per call: control packages are rare and may be
  // sent while another thread uses the shared send package.
  CXMPPackage control;
  control.ConstructAllocate(0, GetHeaderReserve());
  control.AllocateMax();
  control.SetType(0);
  control.SetExtHeader(tag, length, data);
  // Stamping the write makes a heartbeat or announcement count as this side speaking.
  m_lastWrite.store(Now());
  return Send(&control, nullptr);
}

int CXMPProtocol::SendHeartbeat() { return SendControl(CXMPPackage::kTagHeartbeat, 0, nullptr); }

int CXMPProtocol::SendWriteTimeout(unsigned int seconds) {
  unsigned char data[kWriteTimeoutDataLength];
  PutBigEndian(data, seconds, kWriteTimeoutDataLength);
  return SendControl(CXMPPackage::kTagWriteTimeout, kWriteTimeoutDataLength, data);
}

int CXMPProtocol::Push(CPackage* package, CProtocol* upper) {
  // The type byte on the shared send package names the upper layer, so the receiving side routes
  // the package by it.
  static_cast<CXMPPackage*>(m_sendPackage)
      ->SetType(static_cast<unsigned char>(upper->GetActiveID()));
  m_lastWrite.store(Now());
  return CProtocol::Push(package, upper);
}

int CXMPProtocol::Pop(CPackage* package) {
  const unsigned int now = Now();
  m_lastRead.store(now);
  m_lastReadOrWarning.store(now);
  CXMPPackage* link = static_cast<CXMPPackage*>(package);
  if (link->GetType() == 0 && link->GetTag() == CXMPPackage::kTagWriteTimeout) {
    SetWriteTimeout(link);
    // A write time-out control package is consumed here and is not passed up.
    return 0;
  }
  return CProtocol::Pop(package);
}

int CXMPProtocol::OnRecvErrorPackage(CPackage* /*package*/) {
  ReportError(SESSION_EVENT_XMP_BAD_PACKAGE, 0);
  return 0;
}

void CXMPProtocol::OnTimer(int timerId) {
  if (timerId != kHeartbeatTimer) {
    return;
  }
  const unsigned int now = Now();
  // The read time-out is checked first and returns, so a dead link sends no heartbeat; with a
  // time-out of 30, 31 seconds of silence report it.
  if (Since(m_lastRead, now) > m_readTimeout) {
    ReportError(SESSION_EVENT_XMP_READ_TIMEOUT, 0);
    return;
  }
  if (Since(m_lastWrite, now) >= m_writeTimeout && SendHeartbeat() < 0) {
    ReportError(SESSION_EVENT_XMP_HEARTBEAT_FAILED, 0);
    return;
  }
  const unsigned int idle = Since(m_lastReadOrWarning, now);
  if (idle > m_warningTimeout) {
    ReportError(SESSION_EVENT_XMP_WARNING, idle);
    // Restarting the warning count means that, with a warning time-out of 20, a silent peer is
    // reported again only after 21 more seconds, until the read time-out fires.
    m_lastReadOrWarning.store(now);
  }
}
