// One front of the general-purpose session factory: its location, a mark
// that the caller gave it and the channel currently connected to it.
#ifndef QDXC_CHANNELPROTOCOL_SESSIONCONNECTER_H
#define QDXC_CHANNELPROTOCOL_SESSIONCONNECTER_H

#include "network/ServiceName.h"

class CChannel;

class CSessionConnecter {
 public:
  // A location that CServiceName rejects stops the process.
  CSessionConnecter(const char* location, unsigned int mark);
  CSessionConnecter(const CSessionConnecter&) = delete;
  CSessionConnecter& operator=(const CSessionConnecter&) = delete;

  // Connects through the network factory chain, blocking (a TCP connect
  // waits at most 5 seconds), and reports "Connect to %s:%d" or
  // "Connect to %s:%d Error" to the event monitor. The channel or null; it
  // is not kept here (see OnConnected).
  CChannel* Connect();

  CChannel* GetChannel() const { return m_channel; }
  CServiceName* GetServiceName() { return &m_location; }
  unsigned int GetMark() const { return m_mark; }
  void OnConnected(CChannel* channel) { m_channel = channel; }
  // Forgets the channel when it is this one.
  void CheckChannel(CChannel* channel);

 private:
  CServiceName m_location;
  CChannel* m_channel;
  unsigned int m_mark;
};

#endif
