/*
 * Builds a write-through cached flow over a file flow it creates, and attaches that flow at once
 * so the file's records are loaded.
 */
#include "datastruct/CachedFileFlow.h"

#include "utility/Stop.h"

CCachedFileFlow::CCachedFileFlow(int id, const char* path, bool resume, int maxCached,
                                 int chunkSize)
    : CCachedFlow(true, maxCached, chunkSize), m_fileFlow(new CFileFlow(id, path, resume)) {
  // This calls the base directly; the flow attached here is always m_fileFlow.
  CCachedFlow::AttachUnderFlow(m_fileFlow);
}

CCachedFileFlow::CCachedFileFlow(const char* name, const char* path, bool resume, int maxCached,
                                 int chunkSize)
    : CCachedFlow(true, maxCached, chunkSize), m_fileFlow(new CFileFlow(name, path, resume)) {
  CCachedFlow::AttachUnderFlow(m_fileFlow);
}

// The base destroys the file flow with the other under-flow state.
CCachedFileFlow::~CCachedFileFlow() = default;

int CCachedFileFlow::AttachUnderFlow(CFlow* flow) {
  if (flow != m_fileFlow) {
    // This check keeps the owned file flow from being replaced and destroyed.
    QDXC_DESIGN_ERROR("CCachedFileFlow can't attach under flow");
  }
  return CCachedFlow::AttachUnderFlow(flow);
}
