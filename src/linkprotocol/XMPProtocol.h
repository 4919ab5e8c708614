// The XMP link layer: frames the packages of the trading stack on the byte
// stream, sends a heartbeat when this side has been silent for the write
// time-out, warns (event 0x2101) and then disconnects (event 0x2001) when
// the peer is silent, and tells the peer how often it must send.
#ifndef QDXC_LINKPROTOCOL_XMPPROTOCOL_H
#define QDXC_LINKPROTOCOL_XMPPROTOCOL_H

#include <atomic>

#include "channelprotocol/Protocol.h"

class CXMPPackage;

class CXMPProtocol : public CProtocol {
 public:
  // 4 header bytes and the largest extension.
  static const int kHeaderReserve = 133;

  // Heartbeat on; write time-out 15 s, read time-out 30 s, warning 20 s.
  explicit CXMPProtocol(CReactor* reactor);

  // Starts or stops the once-a-second check (timer 1).
  void EnableHeartbeat(bool on);
  // Bit 0 set: the peer's announced write time-out also sets this side's
  // read time-out.
  void SetHeartbeatMode(unsigned int mode) { m_heartbeatMode = mode; }
  // Read time-out t (at least 4), warning after t / 2; tells the peer to send
  // at least every (read time-out - 1) / 3 seconds. Asking for the value
  // asked for last (or the default 30 at first) changes nothing.
  void SetHeartbeatTimeout(unsigned int timeout);
  // Applies a received write time-out extension.
  void SetWriteTimeout(CXMPPackage* package);
  int SendHeartbeat();
  int SendWriteTimeout(unsigned int seconds);

  int Push(CPackage* package, CProtocol* upper) override;
  // Every whole package counts as receipt; a write time-out control package
  // is applied here, everything else is routed by its type.
  int Pop(CPackage* package) override;
  // Sends event 0x2003.
  int OnRecvErrorPackage(CPackage* package) override;
  void OnTimer(int timerId) override;

  // Stored only; nothing in the layer reads them.
  void SetReadTimeOutSeconds(long seconds) { m_readTimeOutSeconds = seconds; }
  void SetWriteTimeOutSeconds(long seconds) { m_writeTimeOutSeconds = seconds; }

  unsigned int GetWriteTimeout() const { return m_writeTimeout; }
  unsigned int GetReadTimeout() const { return m_readTimeout; }
  unsigned int GetWarningTimeout() const { return m_warningTimeout; }
  bool IsHeartbeatOn() const { return m_heartbeatOn; }

 private:
  unsigned int Now() const;
  int SendControl(unsigned char tag, unsigned char length, const unsigned char* data);
  // Seconds since stamp; a clock that went back restarts the count at now.
  static unsigned int Since(std::atomic<unsigned int>& stamp, unsigned int now);

  // Written by every sending thread, read by the timer.
  std::atomic<unsigned int> m_lastWrite;
  std::atomic<unsigned int> m_lastRead;
  std::atomic<unsigned int> m_lastReadOrWarning;
  bool m_heartbeatOn;
  unsigned int m_writeTimeout;
  unsigned int m_readTimeout;
  unsigned int m_warningTimeout;
  // The last read time-out asked for; starts as the default.
  unsigned int m_requestedTimeout;
  unsigned int m_heartbeatMode;
  long m_readTimeOutSeconds;
  long m_writeTimeOutSeconds;
};

#endif
