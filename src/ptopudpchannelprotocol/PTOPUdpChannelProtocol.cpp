/*
 * Joins a channel to the protocol stack: HandleInput reads into the single member package and pops
 * it up, and Push writes straight to the channel.
 */
#include "ptopudpchannelprotocol/PTOPUdpChannelProtocol.h"

#include "channelprotocol/SessionEvents.h"
#include "network/Channel.h"

CPTOPUdpChannelProtocol::CPTOPUdpChannelProtocol(CReactor* reactor, CChannel* channel,
                                                 int bufferSize)
    : CProtocol(reactor, 0, nullptr, nullptr), m_channel(channel), m_channelPackage(bufferSize) {}

CPTOPUdpChannelProtocol::~CPTOPUdpChannelProtocol() = default;

int CPTOPUdpChannelProtocol::HandleInput() {
  const int read = m_channelPackage.ReadFromChannel(m_channel);
  if (read < 0) {
    // The session disconnects and deletes itself, and this layer with it:
    // nothing of this object may be touched after the event.
    ReportError(SESSION_EVENT_CHANNEL_READ_ERROR, 0);
    return -1;
  }
  // A zero read means nothing was pending and is not an error.
  if (read == 0) {
    return 0;
  }
  return Pop(&m_channelPackage);
}

void CPTOPUdpChannelProtocol::GetIds(int* readId, int* writeId) {
  *readId = m_channel->Available() ? m_channel->GetSelectId() : 0;
  *writeId = 0;
}

int CPTOPUdpChannelProtocol::Push(CPackage* package, CProtocol* /*upper*/) {
  const int length = package->Length();
  // A short write and a failed write both give -1; nothing of the package is kept for a later try.
  return m_channel->Write(length, package->Address()) == length ? 0 : -1;
}

int CPTOPUdpChannelProtocol::Flush() {
  // With no send queue, checking the connection is all the output work; output events and timer
  // events both end here.
  m_channel->CheckConnection();
  return 0;
}
