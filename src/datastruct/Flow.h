// Flows: ordered sequences of records numbered from 0 that belong to one
// communication phase (as a rule a CDate day number); a new phase starts the
// flow over.
#ifndef QDXC_DATASTRUCT_FLOW_H
#define QDXC_DATASTRUCT_FLOW_H

#include <string>

// The reading side of a flow.
class CReadOnlyFlow {
 public:
  virtual ~CReadOnlyFlow();
  // Number of records: the index the next appended record will get.
  virtual int GetCount() = 0;
  virtual unsigned short GetCommPhaseNo() = 0;
  // Copies record index into buffer (size bytes available) and returns its
  // length; negative when the record cannot be given.
  virtual int Get(int index, void* buffer, int size) = 0;
};

// A flow that can be appended to.
class CFlow : public CReadOnlyFlow {
 public:
  // A phase different from the current one empties the flow in the
  // implementations that hold records or counts.
  virtual void SetCommPhaseNo(unsigned short phase) = 0;
  // Cuts the flow to its first count records; true on success.
  virtual bool Truncate(int count) = 0;
  // Appends one record and returns its index, or a negative value when
  // refused.
  virtual int Append(const void* data, int length) = 0;
  // Address of the flow's record counter, or null where it has none.
  virtual int* GetCountPtr() = 0;
};

// The file name of a flow known by number: the id as eight lower-case
// hexadecimal digits.
std::string FlowNameOfId(int id);

#endif
