// A front played by the test on a plain loopback socket: the library side
// gets a TCP channel on one end, the test reads and writes raw bytes on the
// other and takes frames apart with the hand-written layouts.
#ifndef QDXC_TESTS_MESSAGEPROTOCOL_LOOPBACKFRONT_H
#define QDXC_TESTS_MESSAGEPROTOCOL_LOOPBACKFRONT_H

#include <string>
#include <vector>

#include "support/WireBytes.h"

class CChannel;

class CLoopbackFront {
 public:
  // Connects a client socket to a listener on 127.0.0.1; Ready() tells
  // whether both ends stand.
  CLoopbackFront();
  ~CLoopbackFront();
  CLoopbackFront(const CLoopbackFront&) = delete;
  CLoopbackFront& operator=(const CLoopbackFront&) = delete;

  bool Ready() const { return m_client >= 0 && m_peer >= 0; }
  // The library's end as a TCP channel; the caller owns it. Once only.
  CChannel* TakeChannel();

  // Writes all bytes from the front's end.
  bool Send(const std::string& bytes);
  // Reads until at least count whole frames have arrived since the last
  // call, or until timeoutMs passed without a byte; then takes what else
  // arrives within a short grace time. Returns the frames read.
  std::vector<TFrame> ReadFrames(size_t count, int timeoutMs = 5000);
  // Reads until the library's end closes; the frames before the close.
  std::vector<TFrame> ReadUntilClosed(int timeoutMs = 5000);
  // False when an invalid link header arrived.
  bool FramingOk() const { return m_framingOk; }
  // Bytes read that do not yet form a whole frame.
  const std::string& Pending() const { return m_stream; }

 private:
  // One read, waiting up to waitMs: bytes read, 0 on time-out, -1 closed.
  int ReadOnce(int waitMs);
  void TakeFrames(std::vector<TFrame>* frames);

  int m_client = -1;
  int m_peer = -1;
  std::string m_stream;
  bool m_framingOk = true;
};

// The message packages of the frames; a frame that is not one is a failure
// of the calling test.
std::vector<TMessage> MessagesOf(const std::vector<TFrame>& frames);

#endif
