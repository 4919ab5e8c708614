// A read-only flow that shows a chosen subset of another flow's records, in
// a chosen order: it holds only the under flow's indexes of them.
#ifndef QDXC_DATASTRUCT_INDEXPACKAGEFLOW_H
#define QDXC_DATASTRUCT_INDEXPACKAGEFLOW_H

#include <vector>

#include "datastruct/Flow.h"

class CIndexPackageFlow : public CReadOnlyFlow {
 public:
  // No indexes, no under flow, phase 0.
  CIndexPackageFlow();
  ~CIndexPackageFlow() override;

  int GetCount() override;
  unsigned short GetCommPhaseNo() override;
  // The under flow's record indexes[index]; -1 for an index outside the
  // list or without an under flow.
  int Get(int index, void* buffer, int size) override;
  // Shows the records of flow (not owned) and takes its phase; the indexes
  // stay.
  virtual void AttachUnderFlow(CReadOnlyFlow* flow);
  // Forgets the under flow and returns it.
  virtual CReadOnlyFlow* DeatchUnderFlow();
  // Keeps the first count indexes; always true.
  virtual bool Truncate(int count);
  // Adds an under-flow index; returns this flow's index of it.
  virtual int Append(int underIndex);
  // A different phase drops every index; the under flow is not told.
  virtual void SetCommPhaseNo(unsigned short phase);

  // The under flow's index of record index; -1 outside the list.
  int GetPackageIndex(int index);

 private:
  std::vector<unsigned int> m_indexes;
  CReadOnlyFlow* m_underFlow;
  unsigned short m_phase;
};

#endif
