/*
 * Owns a channel and the bottom channel protocol built on it, and forwards reactor input, output
 * and ids to that protocol. Errors the protocol reports reach HandleEvent, which disconnects.
 * Disconnecting tells the callback and then deletes the object, so both ending paths finish with
 * delete this.
 */
#include "ptopudpchannelprotocol/PTOPUdpSession.h"

#include <ctime>

#include "channelprotocol/Session.h"
#include "channelprotocol/SessionEvents.h"
#include "network/Channel.h"
#include "network/ChannelLog.h"
#include "ptopudpchannelprotocol/PTOPUdpChannelProtocol.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionCallback.h"
#include "utility/Stop.h"

// The counter is incremented before use, so the first session gets 1.
std::atomic<unsigned int> g_dwPTOPUdpSessionIDBase{0};

CPTOPUdpSession::CPTOPUdpSession(CReactor* reactor, CChannel* channel, int bufferSize)
    : CEventHandler(reactor),
      m_sessionId(CSession::MakeSessionID(static_cast<unsigned int>(time(nullptr)),
                                          ++g_dwPTOPUdpSessionIDBase)),
      m_channel(channel),
      m_channelProtocol(nullptr),
      m_callback(nullptr),
      m_readSuspended(false),
      m_logFile(nullptr) {
  if (channel == nullptr) {
    QDXC_DESIGN_ERROR("CQTVControl can't use NULL channel");
  }
  m_channelProtocol = new CPTOPUdpChannelProtocol(reactor, channel, bufferSize);
  // Read errors the channel protocol reports arrive at this session's HandleEvent.
  m_channelProtocol->SetErrorHandler(this);
}

CPTOPUdpSession::~CPTOPUdpSession() {
  // The protocol is deleted first, since it reads the channel; the log file is detached while the
  // channel still exists, and the channel is deleted last.
  delete m_channelProtocol;
  m_channel->Disconnect();
  CloseChannelLogFile();
  delete m_channel;
}

int CPTOPUdpSession::HandleInput() { return m_channelProtocol->HandleInput(); }

int CPTOPUdpSession::HandleOutput() { return m_channelProtocol->HandleOutput(); }

void CPTOPUdpSession::GetIds(int* readId, int* writeId) {
  m_channelProtocol->GetIds(readId, writeId);
  // Suspending only hides the read id from the reactor; datagrams wait in the socket until reading
  // resumes.
  if (m_readSuspended) {
    *readId = 0;
  }
}

int CPTOPUdpSession::HandleEvent(int eventId, unsigned int /*param*/, void* /*pointer*/) {
  switch (eventId) {
    case SESSION_EVENT_CHANNEL_READ_ERROR:
    case SESSION_EVENT_CHANNEL_WRITE_ERROR:
      Disconnect(eventId);
      break;
    case SESSION_EVENT_SESSION_DELETE:
      // No member may be used after this; the return that follows touches none.
      delete this;
      break;
    default:
      break;
  }
  return 0;
}

void CPTOPUdpSession::Disconnect(int reason) {
  // The callback runs after the channel is closed but before the session is deleted, so it may
  // still read the session.
  m_channel->Disconnect();
  OnChannelLost(reason);
  delete this;
}

void CPTOPUdpSession::OnChannelLost(int reason) {
  if (m_callback != nullptr) {
    m_callback->OnSessionDisconnected(this, reason);
  }
}

bool CPTOPUdpSession::OpenChannelLogFile(const char* directory, const char* name) {
  return AttachChannelLogFile(m_channel, &m_logFile, directory, name);
}

void CPTOPUdpSession::CloseChannelLogFile() { DetachChannelLogFile(m_channel, &m_logFile); }
