/*
 * Runs one session over a channel. Input and output are passed to its channel protocol, which
 * reports read and write errors back to the session as its error handler. Disconnect closes the
 * channel, tells the callback and posts a delete event, so the object stays alive until its
 * reactor handles that event.
 */
#include "channelprotocol/Session.h"

#include <ctime>

#include "channelprotocol/ChannelProtocol.h"
#include "channelprotocol/SessionCallback.h"
#include "channelprotocol/SessionEvents.h"
#include "network/Channel.h"
#include "network/ChannelLog.h"
#include "utility/Stop.h"

std::atomic<unsigned int> g_dwSessionIDBase{0};

unsigned int CSession::MakeSessionID(unsigned int seconds, unsigned int counter) {
  // The upper 16 bits hold the seconds and the lower 16 bits hold the counter, so seconds 3 and
  // counter 5 give 0x30005. Higher bits of the seconds are shifted out, and a counter above 0xFFFF
  // adds into the seconds part.
  return (seconds << 16) + counter;
}

// The pre-increment makes the first session's counter 1, and the atomic keeps the counters
// distinct across threads.
CSession::CSession(CReactor* reactor, CChannel* channel, int receiveBufferSize)
    : CEventHandler(reactor),
      m_sessionId(MakeSessionID(static_cast<unsigned int>(time(nullptr)), ++g_dwSessionIDBase)),
      m_channel(channel),
      m_channelProtocol(nullptr),
      m_callback(nullptr),
      m_readSuspended(false),
      m_disconnected(false),
      m_logFile(nullptr) {
  if (channel == nullptr) {
    QDXC_DESIGN_ERROR("CQTVControl can't use NULL channel");
  }
  m_channelProtocol = new CChannelProtocol(reactor, channel, receiveBufferSize);
  m_channelProtocol->SetErrorHandler(this);
}

CSession::~CSession() {
  // The protocol is deleted before the channel it uses; the channel is closed and deleted last.
  delete m_channelProtocol;
  m_channel->Disconnect();
  CloseChannelLogFile();
  delete m_channel;
}

int CSession::HandleInput() { return m_channelProtocol->HandleInput(); }

int CSession::HandleOutput() { return m_channelProtocol->HandleOutput(); }

void CSession::GetIds(int* readId, int* writeId) {
  m_channelProtocol->GetIds(readId, writeId);
  if (m_readSuspended) {
    *readId = 0;
  }
}

int CSession::HandleEvent(int eventId, unsigned int /*param*/, void* /*pointer*/) {
  switch (eventId) {
    case SESSION_EVENT_CHANNEL_READ_ERROR:
    case SESSION_EVENT_CHANNEL_WRITE_ERROR:
      Disconnect(eventId);
      break;
    case SESSION_EVENT_SESSION_DELETE:
      delete this;
      break;
    default:
      break;
  }
  return 0;
}

int CSession::Disconnect(int reason) {
  if (m_disconnected) {
    return 0;
  }
  if (reason == 0) {
    // A failed flush has already disconnected with the write error.
    const int flushed = m_channelProtocol->Flush();
    if (flushed < 0) {
      return flushed;
    }
  }
  // The flag is set before the callback runs, so a Disconnect reached again from inside the
  // callback returns 0 at once.
  m_disconnected = true;
  m_channelProtocol->DisconnectChannel();
  OnChannelLost(reason);
  // Deletion is posted rather than done here, so the caller and the rest of this call can still
  // use the session.
  PostEvent(SESSION_EVENT_SESSION_DELETE, 0, nullptr);
  return 0;
}

void CSession::OnChannelLost(int reason) {
  if (m_callback != nullptr) {
    m_callback->OnSessionDisconnected(this, reason);
  }
}

bool CSession::IsChannelWriteBusy() { return m_channelProtocol->IsWriteBusy(); }

bool CSession::OpenChannelLogFile(const char* directory, const char* name) {
  return AttachChannelLogFile(m_channel, &m_logFile, directory, name);
}

void CSession::CloseChannelLogFile() { DetachChannelLogFile(m_channel, &m_logFile); }
