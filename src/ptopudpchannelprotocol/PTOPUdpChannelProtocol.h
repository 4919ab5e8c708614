// The bottom layer of a peer-to-peer UDP stack: one received datagram is one
// package for the layer attached with id 0, and a package to send is written
// to the channel at once as one datagram, with no send queue.
#ifndef QDXC_PTOPUDPCHANNELPROTOCOL_PTOPUDPCHANNELPROTOCOL_H
#define QDXC_PTOPUDPCHANNELPROTOCOL_PTOPUDPCHANNELPROTOCOL_H

#include "channelprotocol/Protocol.h"
#include "ptopudpchannelprotocol/PTOPUdpChannelPackage.h"

class CChannel;

class CPTOPUdpChannelProtocol : public CProtocol {
 public:
  // The channel is not owned. Datagrams are read into bufferSize bytes.
  CPTOPUdpChannelProtocol(CReactor* reactor, CChannel* channel, int bufferSize);
  ~CPTOPUdpChannelProtocol() override;

  // Reads one datagram and passes it up; returns what the layers above
  // returned, 0 when nothing was pending. A read error sends event 0x1001
  // to the error handler and returns -1; the handler may have deleted this
  // layer by then.
  int HandleInput() override;
  int HandleOutput() override { return Flush(); }
  void OnTimer(int /*timerId*/) override { Flush(); }
  // Read id: the descriptor while the channel is available; never a write id.
  void GetIds(int* readId, int* writeId) override;

  // Writes the package as one datagram: 0 when the channel took all of it,
  // else -1. Nothing is queued or retried.
  int Push(CPackage* package, CProtocol* upper) override;
  // Only asks the channel to check its connection; 0.
  int Flush();

  CChannel* GetChannel() const { return m_channel; }

 private:
  CChannel* m_channel;
  CPTOPUdpChannelPackage m_channelPackage;
};

#endif
