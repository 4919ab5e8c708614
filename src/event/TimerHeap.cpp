#include "event/TimerHeap.h"

#include <algorithm>

#include "event/EventHandler.h"

CTimerHeap::CTimerHeap(unsigned int now) : m_base(now) {}

CTimerHeap::~CTimerHeap() = default;

void CTimerHeap::Push(const CTimerHeapNode& node) {
  m_nodes.push_back(node);
  std::push_heap(m_nodes.begin(), m_nodes.end(), CCompareTimerHeapNode());
}

CTimerHeapNode CTimerHeap::Pop() {
  std::pop_heap(m_nodes.begin(), m_nodes.end(), CCompareTimerHeapNode());
  CTimerHeapNode node = m_nodes.back();
  m_nodes.pop_back();
  return node;
}

void CTimerHeap::RegisterTimer(CEventHandler* handler, int timerId, int intervalMs) {
  Push({handler, timerId, intervalMs, m_currentTime + static_cast<unsigned int>(intervalMs)});
}

void CTimerHeap::RemoveTimer(CEventHandler* handler, int timerId) {
  for (CTimerHeapNode& node : m_nodes) {
    if (node.m_handler == handler && (timerId == 0 || node.m_timerId == timerId)) {
      node.m_handler = nullptr;
    }
  }
}

void CTimerHeap::SyncTime(unsigned int now) {
  // Unsigned difference: a wrap of the clock since the base still gives the
  // elapsed time.
  m_currentTime = now - m_base;
  if (m_currentTime > kRebaseAfterMs) {
    Rebase();
  }
}

void CTimerHeap::Rebase() {
  // Every expiry drops by the elapsed time (timers already due go to 0), so
  // the heap order is kept and the nodes need not be moved.
  for (CTimerHeapNode& node : m_nodes) {
    node.m_expire = node.m_expire > m_currentTime ? node.m_expire - m_currentTime : 0;
  }
  m_base += m_currentTime;
  m_currentTime = 0;
}

void CTimerHeap::Expire(unsigned int now) {
  SyncTime(now);
  // Bounded by the nodes present at the start, so a timer of interval 0
  // cannot hold the pass for ever.
  std::size_t steps = m_nodes.size();
  for (; steps > 0 && !m_nodes.empty(); --steps) {
    if (m_nodes.front().m_expire > m_currentTime) {
      return;
    }
    CTimerHeapNode node = Pop();
    if (node.m_handler == nullptr) {
      continue;
    }
    // Re-armed before the handler runs, so the handler may kill or reset it.
    node.m_expire = m_currentTime + static_cast<unsigned int>(node.m_interval);
    Push(node);
    node.m_handler->OnTimer(node.m_timerId);
  }
}

bool CTimerHeap::CheckExpire(unsigned int /*now*/) {
  return !m_nodes.empty() && m_nodes.front().m_expire <= m_currentTime;
}
