// Timer queue kept as a binary min-heap by expiry. Times are unsigned 32-bit
// milliseconds after a base value of the dispatcher's millisecond clock;
// once a day the base moves forward so the times never come near the wrap.
// Removal only marks nodes; a removed node is dropped when it reaches the top.
#ifndef QDXC_EVENT_TIMERHEAP_H
#define QDXC_EVENT_TIMERHEAP_H

#include <cstddef>
#include <vector>

#include "event/TimerQueue.h"

struct CTimerHeapNode {
  CEventHandler* m_handler;  // null once removed
  int m_timerId;
  int m_interval;
  unsigned int m_expire;
};

// Heap order: the node with the smallest expiry is on top.
struct CCompareTimerHeapNode {
  bool operator()(const CTimerHeapNode& a, const CTimerHeapNode& b) const {
    return a.m_expire > b.m_expire;
  }
};

class CTimerHeap : public CTimerQueue {
 public:
  // One day in milliseconds: past it the base moves forward.
  static const unsigned int kRebaseAfterMs = 86400000u;

  explicit CTimerHeap(unsigned int now);
  ~CTimerHeap() override;

  void RegisterTimer(CEventHandler* handler, int timerId, int intervalMs) override;
  void RemoveTimer(CEventHandler* handler, int timerId) override;
  void Expire(unsigned int now) override;
  bool CheckExpire(unsigned int now) override;
  void SyncTime(unsigned int now);

  // Nodes held, live and removed.
  std::size_t GetNodeCount() const { return m_nodes.size(); }

 private:
  void Push(const CTimerHeapNode& node);
  CTimerHeapNode Pop();
  void Rebase();

  std::vector<CTimerHeapNode> m_nodes;
  unsigned int m_currentTime = 0;
  unsigned int m_base;
};

#endif
