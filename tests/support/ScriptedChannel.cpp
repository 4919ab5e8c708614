/*
 * Implements the scripted channel's I/O hooks: reads drain queued input pieces, writes append to a
 * record under a size limit or failure switch, and each call's name is logged in order.
 */
#include "support/ScriptedChannel.h"

#include <algorithm>
#include <cstring>

CScriptedChannel::CScriptedChannel(TChannelType type, int descriptor)
    : CChannel(type, descriptor) {}

CScriptedChannel::~CScriptedChannel() {
  // The flag lets a test see when whatever owns the channel deletes it.
  if (m_destroyed != nullptr) {
    *m_destroyed = true;
  }
}

void CScriptedChannel::AddInput(const std::string& bytes) {
  // Empty pieces are dropped so the queue never yields a zero-byte read while input remains.
  if (!bytes.empty()) {
    m_input.push_back(bytes);
  }
}

int CScriptedChannel::ReadImp(int size, char* buffer) {
  ++m_readCalls;
  m_calls.push_back("read");
  if (size <= 0) {
    return -1;  // as a TCP channel asked for nothing
  }
  if (m_input.empty()) {
    // 0 means no data yet; -1 appears only after ClosePeer.
    return m_peerClosed ? -1 : 0;
  }
  std::string& piece = m_input.front();
  // A 3-byte read from a 5-byte piece returns 3 and leaves 2 bytes at the front.
  const int count = std::min<int>(size, static_cast<int>(piece.size()));
  memcpy(buffer, piece.data(), count);
  piece.erase(0, count);
  if (piece.empty()) {
    m_input.pop_front();
  }
  return count;
}

int CScriptedChannel::WriteImp(int length, char* data) {
  m_calls.push_back("write");
  if (m_failWrites) {
    return -1;
  }
  const int count = m_writeLimit < 0 ? length : std::min(length, m_writeLimit);
  m_written.append(data, count);
  m_writeSizes.push_back(count);
  return count;
}

bool CScriptedChannel::DisconnectImp() {
  m_calls.push_back("disconnect");
  return false;
}
