/*
 * Bottom protocol layer. HandleInput reads the channel into its package and pops the window to the
 * layer above. For a stream, Push appends to a send queue under a spin lock and writes at once;
 * Flush writes the remainder when the reactor reports writability or on the one-second timer. The
 * send lock also covers DisconnectChannel, so closing never interleaves with a write.
 */
#include "channelprotocol/ChannelProtocol.h"

#include <algorithm>

#include "channelprotocol/SessionEvents.h"
#include "network/Channel.h"

namespace {

const int kMinQueueChunk = 20000;
const int kReadsPerCall = 8;
const int kWritesPerFlush = 8;
const int kWritePiece = 8192;
const int kFlushTimer = 1;
const int kFlushIntervalMs = 1000;

}  // namespace

CChannelProtocol::CChannelProtocol(CReactor* reactor, CChannel* channel, int receiveBufferSize)
    : CProtocol(reactor, 0, nullptr, nullptr),
      m_channel(channel),
      m_sendQueue(std::max(receiveBufferSize, kMinQueueChunk)),
      m_channelPackage(receiveBufferSize) {
  if (m_channel->GetChannelType() == CT_STREAM) {
    SetTimer(kFlushTimer, kFlushIntervalMs);
  }
}

int CChannelProtocol::HandleInput() {
  int result = 0;
  // Beyond the reads of one call, bytes that the channel holds itself are
  // taken too: no readiness would bring the loop back for them.
  for (int read = 0; read < kReadsPerCall || m_channel->HasBufferedInput(); ++read) {
    // Only a negative result is an error; a read of 0 still offers the kept window above.
    if (m_channelPackage.ReadFromChannel(m_channel) < 0) {
      ReportError(SESSION_EVENT_CHANNEL_READ_ERROR, 0);
      return -1;
    }
    // Bytes the layer above leaves unconsumed stay in the window for the next ReadFromChannel.
    result = Pop(&m_channelPackage);
    if (result != 0) {
      return result;
    }
  }
  return result;
}

void CChannelProtocol::OnTimer(int /*timerId*/) { Flush(); }

void CChannelProtocol::GetIds(int* readId, int* writeId) {
  CLockGuard<CSpinLock> guard(m_sendLock);
  // A channel that is gone is watched for nothing, so the reactor stops polling its descriptor.
  if (m_channel->Available()) {
    *readId = m_channel->GetSelectId();
    *writeId = m_sendQueue.IsEmpty() ? 0 : m_channel->GetSelectId();
  } else {
    *readId = 0;
    *writeId = 0;
  }
}

int CChannelProtocol::Push(CPackage* package, CProtocol* /*upper*/) {
  CLockGuard<CSpinLock> guard(m_sendLock);
  if (m_channel->GetChannelType() != CT_STREAM) {
    const int length = package->Length();
    // A datagram skips the queue; a partial write counts as a failure.
    return m_channel->Write(length, package->Address()) == length ? 0 : -1;
  }
  if (m_sendQueue.PushBack(package->Address(), package->Length()) == nullptr) {
    return -1;
  }
  FlushNoLock();  // a write failure here is reported by the next Flush
  return 0;
}

int CChannelProtocol::Flush() {
  int result;
  {
    CLockGuard<CSpinLock> guard(m_sendLock);
    result = FlushNoLock();
  }
  if (result < 0) {
    ReportError(SESSION_EVENT_CHANNEL_WRITE_ERROR, 0);
  }
  return result;
}

int CChannelProtocol::FlushNoLock() {
  // A connection not yet established writes nothing and is not an error; the bytes stay queued.
  if (!m_channel->CheckConnection()) {
    return 0;
  }
  for (int piece = 0; piece < kWritesPerFlush; ++piece) {
    // Each flush writes at most 8 × 8192 = 65536 bytes.
    int length = kWritePiece;
    char* data = m_sendQueue.GetData(length);
    if (data == nullptr) {
      break;
    }
    const int written = m_channel->Write(length, data);
    if (written < 0) {
      return written;
    }
    m_sendQueue.PopFront(written);
    // A short write means the socket is full; the rest waits for writability, which GetIds asks
    // for while the queue is non-empty.
    if (written < length) {
      break;
    }
  }
  return 0;
}

bool CChannelProtocol::IsWriteBusy() {
  CLockGuard<CSpinLock> guard(m_sendLock);
  return !m_sendQueue.IsEmpty();
}

void CChannelProtocol::DisconnectChannel() {
  CLockGuard<CSpinLock> guard(m_sendLock);
  m_channel->Disconnect();
}
