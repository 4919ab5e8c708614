/*
 * Reads a flow record by record, remembering the next index and the phase seen when attached. A
 * phase change resets the index to 0 before the count check. The package overload reads into the
 * package's window, then trims and validates it.
 */
#include "datastruct/FlowReader.h"

#include "datastruct/Package.h"

CFlowReader::CFlowReader() : m_flow(nullptr), m_phase(0), m_nextIndex(0) {}

CFlowReader::~CFlowReader() { DetachFlow(); }

int CFlowReader::AttachFlow(CReadOnlyFlow* flow, int startIndex) {
  m_flow = flow;
  m_nextIndex = startIndex;
  m_phase = flow != nullptr ? flow->GetCommPhaseNo() : 0;
  return 0;
}

void CFlowReader::DetachFlow() { m_flow = nullptr; }

int CFlowReader::GetNext(void* buffer, int size) {
  if (m_flow == nullptr) {
    return -1;
  }
  unsigned short phase = m_flow->GetCommPhaseNo();
  // This is checked before the count, so a new phase whose flow is shorter still restarts at
  // record 0.
  if (phase != m_phase) {
    m_phase = phase;
    m_nextIndex = 0;
  }
  if (m_nextIndex >= m_flow->GetCount()) {
    return -1;
  }
  int length = m_flow->Get(m_nextIndex, buffer, size);
  if (length >= 0) {
    ++m_nextIndex;
  }
  return length;
}

bool CFlowReader::GetNext(CPackage* package) {
  int length = GetNext(package->Address(), package->Length());
  if (length < 0) {
    return false;
  }
  package->Truncate(length);
  package->ValidPackage();
  return true;
}
