// The bottom layer of a stream session: reads the channel into its receive
// package and hands the bytes to the layer attached with id 0; queues what
// the layers above send and writes it as the socket takes it; tells the
// reactor which descriptors to watch; reports read and write failures to its
// error handler (events 0x1001 and 0x1002).
#ifndef QDXC_CHANNELPROTOCOL_CHANNELPROTOCOL_H
#define QDXC_CHANNELPROTOCOL_CHANNELPROTOCOL_H

#include "channelprotocol/ChannelPackage.h"
#include "channelprotocol/Protocol.h"
#include "datastruct/CacheList.h"
#include "event/Mutex.h"

class CChannel;

class CChannelProtocol : public CProtocol {
 public:
  // The channel is not owned. A stream channel is flushed by timer 1 every
  // second as well.
  CChannelProtocol(CReactor* reactor, CChannel* channel, int receiveBufferSize);

  // Up to 8 reads, each followed by offering the window to the layer above;
  // stops at the first non-zero result from above. A read error sends event
  // 0x1001 and returns -1.
  int HandleInput() override;
  int HandleOutput() override { return Flush(); }
  void OnTimer(int timerId) override;
  // Read id: the descriptor while the channel is available; write id: the
  // descriptor while bytes are queued. Both 0 once the channel is gone.
  void GetIds(int* readId, int* writeId) override;

  // Stream: queues the package's window and writes what the socket takes;
  // -1 only when the queue refuses the bytes. Datagram: one write, -1 unless
  // it took the whole window.
  int Push(CPackage* package, CProtocol* upper) override;

  // Writes queued bytes under the send lock; a write error sends event
  // 0x1002 and is returned.
  int Flush();
  // The same for a caller holding the send lock; sends no event.
  int FlushNoLock();
  bool IsWriteBusy();
  // Closes the channel under the send lock, so a send under way on another
  // thread finishes first and none can write to the closed descriptor (whose
  // number the system may already have given to another connection).
  void DisconnectChannel();

  CChannel* GetChannel() const { return m_channel; }
  // The bytes read and not yet taken by the layer above.
  CChannelPackage* GetChannelPackage() { return &m_channelPackage; }

 private:
  CSpinLock m_sendLock;
  CChannel* m_channel;
  CCacheList m_sendQueue;
  CChannelPackage m_channelPackage;
};

#endif
