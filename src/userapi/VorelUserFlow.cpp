/*
 * Keeps an atomic copy of the count in step with the base counter file. Each changing call runs
 * the base operation first, then publishes the new count with release order for readers on other
 * threads.
 */
#include "userapi/VorelUserFlow.h"

#include "utility/Stop.h"

int CVorelUserFlow::Get(int, void*, int) {
  QDXC_RUNTIME_ERROR("Can't use this function - CVorelUserFlow::Get\n");
}

void CVorelUserFlow::SetCommPhaseNo(unsigned short phase) {
  CCounterFlow::SetCommPhaseNo(phase);
  m_sharedCount.store(CCounterFlow::GetCount(), std::memory_order_release);
}

bool CVorelUserFlow::Truncate(int count) {
  const bool written = CCounterFlow::Truncate(count);
  m_sharedCount.store(CCounterFlow::GetCount(), std::memory_order_release);
  return written;
}

int CVorelUserFlow::Append(const void* data, int length) {
  const int index = CCounterFlow::Append(data, length);
  m_sharedCount.store(CCounterFlow::GetCount(), std::memory_order_release);
  return index;
}
