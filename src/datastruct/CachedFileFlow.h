// A cached flow over a file flow of its own, with write-through: every
// record appended is also written to the file, and a reopened file's records
// are loaded at construction.
#ifndef QDXC_DATASTRUCT_CACHEDFILEFLOW_H
#define QDXC_DATASTRUCT_CACHEDFILEFLOW_H

#include "datastruct/CachedFlow.h"
#include "datastruct/FileFlow.h"

class CCachedFileFlow : public CCachedFlow {
 public:
  // The file flow is built from (id or name, path, resume) and owned as the
  // under flow.
  CCachedFileFlow(int id, const char* path, bool resume, int maxCached, int chunkSize);
  CCachedFileFlow(const char* name, const char* path, bool resume, int maxCached, int chunkSize);
  ~CCachedFileFlow() override;

  // Only its own file flow may be attached (and is then reloaded); any other
  // flow is a design-error stop.
  int AttachUnderFlow(CFlow* flow) override;

 private:
  CFileFlow* m_fileFlow;  // owned through the base as its under flow
};

#endif
