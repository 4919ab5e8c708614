/*
 * Supplies the default CCollectSystem, whose calls go straight to the system, and keeps the
 * replaceable current object behind an atomic pointer that falls back to the default when null.
 * Descriptors from Socket and Open get close-on-exec, so any program the process executes does not
 * inherit them.
 */
#include "clientdatacollect/linux/CollectSystem.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "clientdatacollect/linux/ProgramRunner.h"
#include "utility/WallClock.h"

namespace {

// A function-local static, so the default object is built on first use.
CCollectSystem* TheSystem() {
  static CCollectSystem system;
  return &system;
}

std::atomic<CCollectSystem*> g_collectSystem{nullptr};

}  // namespace

CCollectSystem::~CCollectSystem() = default;

int CCollectSystem::Socket(int domain, int type, int protocol) {
  return socket(domain, type | SOCK_CLOEXEC, protocol);
}

int CCollectSystem::Open(const char* path, int flags) { return open(path, flags | O_CLOEXEC); }

int CCollectSystem::Ioctl(int fd, unsigned long request, void* argument) {
  return ioctl(fd, request, argument);
}

int CCollectSystem::Close(int fd) { return close(fd); }

int CCollectSystem::Uname(struct utsname* names) { return uname(names); }

int CCollectSystem::RunProgram(const char* const* argv, std::string* output) {
  return RunSystemProgram(argv, output, kProgramOutputLimit);
}

void CCollectSystem::LocalNow(struct tm* now) {
  struct timeval clock;
  g_wallClock(&clock);
  time_t seconds = clock.tv_sec;
  localtime_r(&seconds, now);
}

CCollectSystem* GetCollectSystem() {
  CCollectSystem* system = g_collectSystem.load();
  return system != nullptr ? system : TheSystem();
}

CCollectSystem* SetCollectSystem(CCollectSystem* system) {
  // Null is stored as given, so GetCollectSystem falls back to the default; the returned object is
  // never null either.
  CCollectSystem* before = g_collectSystem.exchange(system);
  return before != nullptr ? before : TheSystem();
}
