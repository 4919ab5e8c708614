// A flow kept in two files under a path prefix: the content file "%s%s.con"
// holds the records back to back, each behind its big-endian 32-bit length;
// the index file "%s%s.id" holds the big-endian phase and, per hundredth
// record, the 16-byte entry of its content offset. A flow can be resumed
// after a restart; a new phase archives the finished files into a directory
// named after the old phase's date.
#ifndef QDXC_DATASTRUCT_FILEFLOW_H
#define QDXC_DATASTRUCT_FILEFLOW_H

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

#include "datastruct/Flow.h"
#include "event/Mutex.h"

class CFileFlow : public CFlow {
 public:
  CFileFlow(const char* name, const char* path, bool resume);
  // The name is the id as eight lower-case hexadecimal digits.
  CFileFlow(int id, const char* path, bool resume);
  ~CFileFlow() override;
  CFileFlow(const CFileFlow&) = delete;
  CFileFlow& operator=(const CFileFlow&) = delete;

  int GetCount() override;
  unsigned short GetCommPhaseNo() override;
  // Copies record index and returns its length; -1 outside the flow.
  int Get(int index, void* buffer, int size) override;
  // A new phase archives the files (when the old phase is a date from
  // 2000-01-01 on) and starts the flow empty.
  void SetCommPhaseNo(unsigned short phase) override;
  // Cuts both files to the first count records; a count not below the
  // current one changes nothing.
  bool Truncate(int count) override;
  // Appends and flushes the record; returns its index, -1 for a negative
  // length.
  int Append(const void* data, int length) override;
  int* GetCountPtr() override;

  void OpenFile(const char* name, const char* path, bool resume);
  // Where record index starts in the content file.
  off_t GetOffset(int index);
  // Cuts both files to the current count and rewrites the phase.
  bool InitFile();
  // Moves both files into the old phase's directory and opens empty ones.
  void Flow_Backup();
  off_t GetContentSize() const { return m_contentEnd; }
  void CloseFile();

 private:
  void ResumeFile();
  void ForgetLastRead();

  FILE* m_indexFile;
  FILE* m_contentFile;
  std::vector<off_t> m_positions;  // entry k: offset of record 100 * k
  int m_count;
  off_t m_contentEnd;
  int m_lastRead;  // -1 when none
  off_t m_afterLastRead;
  unsigned short m_phase;
  CMutex m_lock;  // Get and Append
  std::string m_name;
  std::string m_path;
};

#endif
