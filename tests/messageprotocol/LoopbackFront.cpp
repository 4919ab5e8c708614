#include "LoopbackFront.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "support/NetworkNamespace.h"
#include "tcpnetwork/LoopbackPeer.h"
#include "tcpnetwork/TcpChannel.h"

namespace {

// Every test of this program runs in a network namespace of its own where
// only loopback exists, when the system allows it.
const bool g_privateNetwork = EnterPrivateNetworkNamespace();

// After the wanted count of frames, a read that brings nothing within this many milliseconds ends
// ReadFrames.
const int kGraceMs = 20;

}  // namespace

CLoopbackFront::CLoopbackFront() {
  (void)g_privateNetwork;
  LoopbackListener listener(AF_INET);
  // If the listener fails, both ends stay at -1 and Ready() reports false.
  if (listener.fd < 0) {
    return;
  }
  m_client = ConnectTo(AF_INET, listener.port);
  if (m_client >= 0) {
    // A peer is accepted only after the connect has succeeded.
    m_peer = AcceptOne(listener.fd);
  }
}

CLoopbackFront::~CLoopbackFront() {
  if (m_client >= 0) close(m_client);
  if (m_peer >= 0) close(m_peer);
}

CChannel* CLoopbackFront::TakeChannel() {
  CChannel* channel = new CTcpChannel(m_client);
  // With the descriptor at -1, the destructor leaves it alone.
  m_client = -1;  // the channel closes it
  return channel;
}

bool CLoopbackFront::Send(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of SIGPIPE.
    // Partial writes are resumed from sent.
    const ssize_t n = send(m_peer, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

int CLoopbackFront::ReadOnce(int waitMs) {
  if (!WaitFor(m_peer, POLLIN, waitMs)) {
    return 0;
  }
  char buffer[65536];
  const ssize_t n = recv(m_peer, buffer, sizeof buffer, 0);
  // Both an orderly close (0) and an error count as closed.
  if (n <= 0) {
    return -1;
  }
  m_stream.append(buffer, static_cast<size_t>(n));
  return static_cast<int>(n);
}

void CLoopbackFront::TakeFrames(std::vector<TFrame>* frames) {
  TFrameSplit split = SplitFrames(&m_stream);
  // Sticky: once any split fails, framing stays false and the read loops stop.
  m_framingOk = m_framingOk && split.ok;
  frames->insert(frames->end(), split.frames.begin(), split.frames.end());
}

std::vector<TFrame> CLoopbackFront::ReadFrames(size_t count, int timeoutMs) {
  std::vector<TFrame> frames;
  TakeFrames(&frames);
  // Ends early on a time-out or a close, since ReadOnce then returns 0 or -1.
  while (frames.size() < count && m_framingOk) {
    if (ReadOnce(timeoutMs) <= 0) break;
    TakeFrames(&frames);
  }
  // Drains what follows within the grace time, so frames sent just after the last counted one are
  // not left for the next call.
  while (m_framingOk && ReadOnce(kGraceMs) > 0) {
    TakeFrames(&frames);
  }
  return frames;
}

std::vector<TFrame> CLoopbackFront::ReadUntilClosed(int timeoutMs) {
  std::vector<TFrame> frames;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    const int n = ReadOnce(timeoutMs);
    // Takes frames before testing for a close, so whole frames already read still come back.
    TakeFrames(&frames);
    if (n < 0) return frames;
  }
  ADD_FAILURE() << "the library's end did not close";
  return frames;
}

std::vector<TMessage> MessagesOf(const std::vector<TFrame>& frames) {
  std::vector<TMessage> messages;
  for (const TFrame& frame : frames) {
    TMessage m;
    // A frame that fails to parse still adds an empty message, so the result has the same length
    // as frames.
    EXPECT_TRUE(ParseMessage(frame, &m)) << "frame of type " << frame.type;
    messages.push_back(m);
  }
  return messages;
}
