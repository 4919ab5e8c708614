// A flow that keeps no records, only how many there have been and in which
// communication phase, in a counter file of 6 bytes named "%s%s.con" from the
// path prefix and the flow name: the phase (16-bit) and the count (32-bit),
// both big-endian, rewritten in place and flushed on every change.
#ifndef QDXC_DATASTRUCT_COUNTERFLOW_H
#define QDXC_DATASTRUCT_COUNTERFLOW_H

#include <cstdio>
#include <string>

#include "datastruct/Flow.h"

class CCounterFlow : public CFlow {
 public:
  // Opens the file; with resume it continues from the stored phase and
  // count, else it resets the file to phase 0 and count 0.
  CCounterFlow(const char* name, const char* path, bool resume);
  // The name is the id as eight lower-case hexadecimal digits.
  CCounterFlow(int id, const char* path, bool resume);
  ~CCounterFlow() override;
  CCounterFlow(const CCounterFlow&) = delete;
  CCounterFlow& operator=(const CCounterFlow&) = delete;

  // Opens or creates the file; a file that cannot be opened or whose header
  // cannot be written is a runtime-error stop.
  void OpenFile(const char* name, const char* path, bool resume);
  void CloseFile();

  int GetCount() override { return m_count; }
  unsigned short GetCommPhaseNo() override { return m_phase; }
  // Not supported: the flow has no records to give (runtime-error stop).
  int Get(int index, void* buffer, int size) override;
  // A different phase is stored and the count set to 0.
  void SetCommPhaseNo(unsigned short phase) override;
  // Sets the count; true when the file was rewritten. A negative count is
  // refused.
  bool Truncate(int count) override;
  bool SetCount(int count) { return Truncate(count); }
  // Counts one record (data is not looked at) and returns its index.
  int Append(const void* data, int length) override;
  int* GetCountPtr() override { return &m_count; }

 private:
  // Seeks to 0, writes phase and count, flushes; false when any step fails.
  bool WriteFile();
  // WriteFile for a change already made in memory: the memory state holds
  // and the next change rewrites again; a failure is reported once with
  // perror until a rewrite succeeds.
  bool Rewrite();
  bool ReadHeader();

  FILE* m_file;
  int m_count;
  unsigned short m_phase;
  std::string m_fileName;
  bool m_failureReported;
};

#endif
