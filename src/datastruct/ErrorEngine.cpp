/*
 * Maps error ids to the caller's message texts and remembers the last error. Registration inserts
 * into the underlying std::map and stops on a duplicate id. reportError by id looks the text up
 * and records both as the last error. getLastError hands these out and then resets them to the
 * cleared state.
 */
#include "datastruct/ErrorEngine.h"

#include <cstdio>

#include "utility/Stop.h"

namespace {

// "KVQ:" and the two GBK characters for "correct"; cleared errors show the
// characters alone.
char g_defaultMessage[] = "KVQ:\xD5\xFD\xC8\xB7";
// The cleared text is the tail of the same array, past the four-byte prefix, not a copy.
char* const g_clearedMessage = g_defaultMessage + 4;

}  // namespace

// Before any report, the last error is id 0 with the prefixed default text.
CErrorEngine::CErrorEngine() : m_lastErrorID(0), m_lastErrorMsg(g_defaultMessage) {}

CErrorEngine::~CErrorEngine() = default;

void CErrorEngine::getLastErrorWithoutClear(int* errorID, char** errorMsg) {
  if (errorID != nullptr) {
    *errorID = m_lastErrorID;
  }
  if (errorMsg != nullptr) {
    *errorMsg = m_lastErrorMsg;
  }
}

void CErrorEngine::getLastError(int* errorID, char** errorMsg) {
  getLastErrorWithoutClear(errorID, errorMsg);
  m_lastErrorID = 0;
  m_lastErrorMsg = g_clearedMessage;
}

int CErrorEngine::registerErrorType(int errorID, char* errorMsg) {
  // insert reports false for an id already present and leaves its text unchanged.
  if (!insert({errorID, errorMsg}).second) {
    char duplicate[64];
    snprintf(duplicate, sizeof duplicate, "duplicate errorID definition:%d", errorID);
    QDXC_DESIGN_ERROR(duplicate);
  }
  return 1;
}

void CErrorEngine::registerErrorType(TErrorType* table) {
  // The entry with id 0 ends the loop, so a table cannot register id 0.
  for (TErrorType* entry = table; entry->errorID != 0; entry++) {
    registerErrorType(entry->errorID, entry->errorMsg);
  }
}

char* CErrorEngine::getErrorMsg(int errorID) {
  auto it = find(errorID);
  return it != end() ? it->second : nullptr;
}

char* CErrorEngine::reportError(int errorID) {
  auto it = find(errorID);
  if (it == end()) {
    char undefined[64];
    snprintf(undefined, sizeof undefined, "undefined error id %d", errorID);
    QDXC_DESIGN_ERROR(undefined);
  }
  // The stored pointer is the registered text itself, so it lives as long as the caller keeps that
  // text.
  m_lastErrorID = errorID;
  m_lastErrorMsg = it->second;
  return m_lastErrorMsg;
}

void CErrorEngine::reportError(const char* errorMsg) {
  // Callers read the text back through getLastError's char*; it is never
  // written through.
  m_lastErrorMsg = const_cast<char*>(errorMsg);
}
