/*
 * Base of every connecting transport: the two extra connect forms make no channel, and the error
 * text is kept as a copy.
 */
#include "network/ClientBase.h"

CClientBase::CClientBase() : m_hasError(false) {}

CClientBase::~CClientBase() = default;

CChannel* CClientBase::Connect(CServiceName*, int) { return nullptr; }

CChannel* CClientBase::Connect(CServiceName*, CServiceName*) { return nullptr; }

const char* CClientBase::GetErrorMsg() const { return m_hasError ? m_errorMsg.c_str() : nullptr; }

void CClientBase::SetErrorMsg(const char* text) {
  // A null text clears the error, so GetErrorMsg gives null rather than an empty string.
  m_hasError = text != nullptr;
  m_errorMsg = m_hasError ? text : "";
}
