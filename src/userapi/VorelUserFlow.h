// The counter file of one sequence series of the user API ("DialogRsp",
// "QueryRsp", "TradingDay", "Private", "Public" and the market-data topics):
// the communication phase and the count of packages received, 6 bytes
// big-endian in "<flow path><name>.con", rewritten and flushed on every
// change. It holds no records.
#ifndef QDXC_USERAPI_VORELUSERFLOW_H
#define QDXC_USERAPI_VORELUSERFLOW_H

#include <atomic>

#include "datastruct/CounterFlow.h"

class CVorelUserFlow : public CCounterFlow {
 public:
  // With read set the stored phase and count are taken over; otherwise, or
  // when the file holds fewer than 6 bytes, it is rewritten as phase 0,
  // count 0. A file that cannot be opened, or a name too long for a path,
  // stops with "can not open CFlow file".
  CVorelUserFlow(const char* name, const char* flowPath, bool read)
      : CCounterFlow(name, flowPath, read), m_sharedCount(CCounterFlow::GetCount()) {}

  // Any thread: the login reads the count while the reactor thread counts.
  int GetCount() override { return m_sharedCount.load(std::memory_order_acquire); }
  // The file has no records to give: runtime-error stop.
  int Get(int index, void* buffer, int size) override;
  void SetCommPhaseNo(unsigned short phase) override;
  bool Truncate(int count) override;
  int Append(const void* data, int length) override;

 private:
  // The count as other threads may read it, refreshed after every change.
  std::atomic<int> m_sharedCount;
};

#endif
