// Generators of increasing integer values, and the one kept in memory.
#ifndef QDXC_DATASTRUCT_SEQUENCE_H
#define QDXC_DATASTRUCT_SEQUENCE_H

#include "utility/BaseObject.h"

class CSequenceInterface : public CBaseObject {
 public:
  bool isA(const char* typeName) const override;
  void output(CLogger* logger, int indent = 0) override = 0;
  const char* getType() const override;
  // Advances and returns the new value.
  virtual int getNextValue() = 0;
  virtual int getCurrentValue() = 0;
  virtual void initValue(int value) = 0;
};

class CMemorySequence : public CSequenceInterface {
 public:
  explicit CMemorySequence(int start);
  ~CMemorySequence() override;

  bool isA(const char* typeName) const override;
  // "CMemorySequence:start=%d,current=%d" at level 0.
  void output(CLogger* logger, int indent = 0) override;
  const char* getType() const override;
  // Adds 1, wrapping around at the 32-bit limit.
  int getNextValue() override;
  int getCurrentValue() override;
  // Sets the current value; the start value stays.
  void initValue(int value) override;

 private:
  int m_current;
  int m_start;
};

#endif
