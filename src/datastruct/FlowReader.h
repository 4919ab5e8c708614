// Follows one flow from a given record index on. After each read the next
// index is the number of records read, which the publish end point uses as
// the sequence number of the record just read; a new phase of the flow
// restarts the reader at record 0.
#ifndef QDXC_DATASTRUCT_FLOWREADER_H
#define QDXC_DATASTRUCT_FLOWREADER_H

#include "datastruct/Flow.h"

class CPackage;

class CFlowReader {
 public:
  CFlowReader();
  virtual ~CFlowReader();
  CFlowReader(const CFlowReader&) = delete;
  CFlowReader& operator=(const CFlowReader&) = delete;

  // Follows flow (not owned) from record startIndex on; always 0.
  int AttachFlow(CReadOnlyFlow* flow, int startIndex);
  // Forgets the flow without deleting it.
  void DetachFlow();

  // The next record into buffer: its length; -1 without a flow or without a
  // new record, or the flow's own negative result, in which case the same
  // record is tried again on the next call.
  int GetNext(void* buffer, int size);
  // The next record into the package's window (opened to its capacity by
  // the caller); the window is cut to the record and validated.
  bool GetNext(CPackage* package);

  // Index of the next record to read.
  int GetNextIndex() const { return m_nextIndex; }
  CReadOnlyFlow* GetFlow() const { return m_flow; }

 private:
  CReadOnlyFlow* m_flow;
  unsigned short m_phase;
  int m_nextIndex;
};

#endif
