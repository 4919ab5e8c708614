// The machine as the system-information collection sees it: the few system
// calls it makes, the program runs and the clock. The collection reaches the
// machine only through the current object, so a test can put one in place
// that gives fixed answers; by default the calls go to the system.
#ifndef QDXC_CLIENTDATACOLLECT_LINUX_COLLECTSYSTEM_H
#define QDXC_CLIENTDATACOLLECT_LINUX_COLLECTSYSTEM_H

#include <sys/utsname.h>

#include <ctime>
#include <string>

#include "clientdatacollect/linux/ProgramRunner.h"

class CCollectSystem {
 public:
  CCollectSystem() = default;
  virtual ~CCollectSystem();
  CCollectSystem(const CCollectSystem&) = delete;
  CCollectSystem& operator=(const CCollectSystem&) = delete;

  // As socket(2), open(2), ioctl(2) and close(2): -1 with errno on failure.
  virtual int Socket(int domain, int type, int protocol);
  virtual int Open(const char* path, int flags);
  virtual int Ioctl(int fd, unsigned long request, void* argument);
  virtual int Close(int fd);
  // As uname(2).
  virtual int Uname(struct utsname* names);
  // Runs the program argv[0] (a bare name, looked up in the system
  // directories only) with the argument vector argv (null-terminated) and
  // stores at most kProgramOutputLimit bytes of its standard output.
  // As RunSystemProgram: kProgramRan, kProgramMissing when the program is
  // found nowhere, kProgramNotStarted when it could not be started.
  virtual int RunProgram(const char* const* argv, std::string* output);
  // The local calendar time now.
  virtual void LocalNow(struct tm* now);

  static constexpr size_t kProgramOutputLimit = 256 * 1024;
};

// The object the collection uses now; the system's unless replaced.
CCollectSystem* GetCollectSystem();
// Makes system the object the collection uses (null: the system's again) and
// returns the one used before. Not meant to change while a collection runs.
CCollectSystem* SetCollectSystem(CCollectSystem* system);

#endif
