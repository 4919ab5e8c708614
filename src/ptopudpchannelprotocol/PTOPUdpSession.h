// One peer-to-peer UDP association: the channel, the peer-to-peer UDP
// channel protocol at the bottom of its stack, a session id and the callback
// that learns of its end. Unlike a stream session it deletes itself at once
// when it disconnects, inside the call that disconnected it.
#ifndef QDXC_PTOPUDPCHANNELPROTOCOL_PTOPUDPSESSION_H
#define QDXC_PTOPUDPCHANNELPROTOCOL_PTOPUDPSESSION_H

#include <atomic>
#include <cstdio>

#include "event/EventHandler.h"

class CChannel;
class CPTOPUdpChannelProtocol;
class CPTOPUdpSessionCallback;

// Counts the peer-to-peer UDP sessions created; part of every session id.
extern std::atomic<unsigned int> g_dwPTOPUdpSessionIDBase;

class CPTOPUdpSession : public CEventHandler {
 public:
  // Takes over the channel (a null channel is a design-error stop) and
  // builds the channel protocol reading datagrams into bufferSize bytes.
  CPTOPUdpSession(CReactor* reactor, CChannel* channel, int bufferSize);
  // Deletes the channel protocol, then disconnects and deletes the channel.
  ~CPTOPUdpSession() override;

  int HandleInput() override;
  int HandleOutput() override;
  // The channel protocol's ids; no read id while reading is suspended.
  void GetIds(int* readId, int* writeId) override;
  // Read and write errors disconnect, which deletes the session; 0x1003
  // deletes it. Other ids are ignored.
  int HandleEvent(int eventId, unsigned int param, void* pointer) override;

  // Closes the channel, tells the callback and deletes the session; the
  // caller must not touch the session afterwards.
  virtual void Disconnect(int reason);
  // Tells the callback, when set, that the session is lost.
  virtual void OnChannelLost(int reason);

  void SuspendRead(bool suspend) { m_readSuspended = suspend; }
  // Opens "<directory><name>.slog" for appending (owner-only, no symbolic
  // link) and attaches it to the channel; false when it cannot be opened.
  bool OpenChannelLogFile(const char* directory, const char* name);
  void CloseChannelLogFile();

  unsigned int GetSessionID() const { return m_sessionId; }
  CChannel* GetChannel() const { return m_channel; }
  CPTOPUdpChannelProtocol* GetChannelProtocol() const { return m_channelProtocol; }
  CPTOPUdpSessionCallback* GetCallback() const { return m_callback; }
  void SetCallback(CPTOPUdpSessionCallback* callback) { m_callback = callback; }

 private:
  unsigned int m_sessionId;
  CChannel* m_channel;
  CPTOPUdpChannelProtocol* m_channelProtocol;
  CPTOPUdpSessionCallback* m_callback;
  bool m_readSuspended;
  FILE* m_logFile;
};

#endif
