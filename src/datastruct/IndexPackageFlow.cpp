/*
 * Maps this flow's record numbers onto another flow's records, and each Get forwards the read to
 * the stored under-flow index. The index list and the attached flow are kept apart: attaching
 * keeps the list, while a phase change through SetCommPhaseNo empties it.
 */
#include "datastruct/IndexPackageFlow.h"

CIndexPackageFlow::CIndexPackageFlow() : m_underFlow(nullptr), m_phase(0) {}

CIndexPackageFlow::~CIndexPackageFlow() = default;

int CIndexPackageFlow::GetCount() { return static_cast<int>(m_indexes.size()); }

unsigned short CIndexPackageFlow::GetCommPhaseNo() { return m_phase; }

int CIndexPackageFlow::Get(int index, void* buffer, int size) {
  if (m_underFlow == nullptr || index < 0 || index >= GetCount()) {
    return -1;
  }
  return m_underFlow->Get(static_cast<int>(m_indexes[static_cast<size_t>(index)]), buffer, size);
}

void CIndexPackageFlow::AttachUnderFlow(CReadOnlyFlow* flow) {
  m_underFlow = flow;
  m_phase = flow != nullptr ? flow->GetCommPhaseNo() : 0;
}

CReadOnlyFlow* CIndexPackageFlow::DeatchUnderFlow() {
  CReadOnlyFlow* flow = m_underFlow;
  m_underFlow = nullptr;
  return flow;
}

bool CIndexPackageFlow::Truncate(int count) {
  // Negative counts and counts at or above the current count leave the list as it is; for example,
  // 5 indexes and a count of 3 keep indexes 0 to 2.
  if (count >= 0 && count < GetCount()) {
    m_indexes.resize(static_cast<size_t>(count));
  }
  return true;
}

int CIndexPackageFlow::Append(int underIndex) {
  m_indexes.push_back(static_cast<unsigned int>(underIndex));
  return GetCount() - 1;
}

void CIndexPackageFlow::SetCommPhaseNo(unsigned short phase) {
  if (phase != m_phase) {
    m_phase = phase;
    m_indexes.clear();
  }
}

int CIndexPackageFlow::GetPackageIndex(int index) {
  if (index < 0 || index >= GetCount()) {
    return -1;
  }
  return static_cast<int>(m_indexes[static_cast<size_t>(index)]);
}
