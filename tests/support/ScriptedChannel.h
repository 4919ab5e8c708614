// A stream (or datagram) channel without a socket: reads hand out scripted
// input, writes are recorded and can be limited, blocked or failed, so the
// protocol layers above can be driven byte by byte on the test's thread.
#ifndef QDXC_TESTS_SUPPORT_SCRIPTEDCHANNEL_H
#define QDXC_TESTS_SUPPORT_SCRIPTEDCHANNEL_H

#include <deque>
#include <string>
#include <vector>

#include "network/Channel.h"

class CScriptedChannel : public CChannel {
 public:
  // The descriptor is only a number: nothing is opened or closed.
  explicit CScriptedChannel(TChannelType type = CT_STREAM, int descriptor = 900);
  ~CScriptedChannel() override;

  // Queues bytes that later reads return; one read never crosses into the
  // next piece, so pieces model separate arrivals.
  void AddInput(const std::string& bytes);
  // Once the scripted input is used up, reads fail as for a closed peer.
  void ClosePeer() { m_peerClosed = true; }
  bool InputLeft() const { return !m_input.empty(); }

  // Each write takes at most this many bytes (0: the socket would block;
  // negative: no limit).
  void SetWriteLimit(int limit) { m_writeLimit = limit; }
  void FailWrites(bool fail) { m_failWrites = fail; }

  const std::string& Written() const { return m_written; }
  void ClearWritten() { m_written.clear(); }
  int ReadCalls() const { return m_readCalls; }
  const std::vector<int>& WriteSizes() const { return m_writeSizes; }
  // "read", "write" and "disconnect" in the order they happened.
  const std::vector<std::string>& Calls() const { return m_calls; }
  // Set to true by the destructor when given.
  void WatchDestruction(bool* destroyed) { m_destroyed = destroyed; }

 protected:
  int ReadImp(int size, char* buffer) override;
  int WriteImp(int length, char* data) override;
  bool AvailableImp() override { return true; }
  bool DisconnectImp() override;
  bool CheckConnectionImp() override { return true; }

 private:
  std::deque<std::string> m_input;
  bool m_peerClosed = false;
  int m_writeLimit = -1;
  bool m_failWrites = false;
  std::string m_written;
  int m_readCalls = 0;
  std::vector<int> m_writeSizes;
  std::vector<std::string> m_calls;
  bool* m_destroyed = nullptr;
};

#endif
