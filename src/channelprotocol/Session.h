// One live stream connection: the channel, the channel protocol at the
// bottom of its stack, a session id and the callback that learns of its end.
// A read or write failure of the channel protocol disconnects the session;
// a disconnected session deletes itself on its reactor thread.
#ifndef QDXC_CHANNELPROTOCOL_SESSION_H
#define QDXC_CHANNELPROTOCOL_SESSION_H

#include <atomic>
#include <cstdio>

#include "event/EventHandler.h"

class CChannel;
class CChannelProtocol;
class CSessionCallback;

// Counts the sessions created; part of every session id.
extern std::atomic<unsigned int> g_dwSessionIDBase;

class CSession : public CEventHandler {
 public:
  // Takes over the channel (a null channel is a design-error stop) and
  // builds the channel protocol with the given receive buffer size.
  CSession(CReactor* reactor, CChannel* channel, int receiveBufferSize);
  ~CSession() override;

  int HandleInput() override;
  int HandleOutput() override;
  // The channel protocol's ids; no read id while reading is suspended.
  void GetIds(int* readId, int* writeId) override;
  // Read and write errors disconnect; the session's own delete event
  // deletes it. Other ids are ignored.
  int HandleEvent(int eventId, unsigned int param, void* pointer) override;

  // Ends the session once: reason 0 flushes the queue first; the channel is
  // closed, the callback told and the session's deletion queued. A session
  // already disconnected ignores later calls. Returns 0, or the failed
  // flush's result.
  virtual int Disconnect(int reason);
  // Tells the callback, when set, that the session is lost.
  virtual void OnChannelLost(int reason);

  void SuspendRead(bool suspend) { m_readSuspended = suspend; }
  bool IsChannelWriteBusy();
  // Opens "<directory><name>.slog" for appending (owner-only, no symbolic
  // link) and attaches it to the channel; false when it cannot be opened.
  bool OpenChannelLogFile(const char* directory, const char* name);
  void CloseChannelLogFile();

  // The id of a session created at the given time as the counter-th one.
  static unsigned int MakeSessionID(unsigned int seconds, unsigned int counter);

  unsigned int GetSessionID() const { return m_sessionId; }
  CChannel* GetChannel() const { return m_channel; }
  CChannelProtocol* GetChannelProtocol() const { return m_channelProtocol; }
  CSessionCallback* GetCallback() const { return m_callback; }
  void SetCallback(CSessionCallback* callback) { m_callback = callback; }
  bool IsDisconnected() const { return m_disconnected; }

 private:
  unsigned int m_sessionId;
  CChannel* m_channel;
  CChannelProtocol* m_channelProtocol;
  CSessionCallback* m_callback;
  bool m_readSuspended;
  bool m_disconnected;
  FILE* m_logFile;
};

#endif
