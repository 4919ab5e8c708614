/*
 * Each thread keeps its own message text and error number, so each getter returns what the calling
 * thread's setters last stored.
 */
#include "socksnetwork/SocksInfo.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace {

thread_local char t_socksinfo[kSocksInfoSize];
thread_local int t_syscode;

}  // namespace

const char* GetProxyInfo() { return t_socksinfo; }

int GetProxyErrorCode() { return t_syscode; }

void SetProxyInfo(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // vsnprintf keeps at most 499 characters plus the terminator.
  vsnprintf(t_socksinfo, sizeof t_socksinfo, format, arguments);
  va_end(arguments);
}

void RecordProxyErrorCode() { t_syscode = errno; }
