// A machine for the system-information collection that answers quietly with
// no interface, no disk and no dmidecode output, and whose clock a test sets:
// the record's header then shows which collection made it. Installed for its
// lifetime.
#ifndef QDXC_TESTS_SUBTRADER_FIXEDMACHINE_H
#define QDXC_TESTS_SUBTRADER_FIXEDMACHINE_H

#include <net/if.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include "clientdatacollect/linux/CollectSystem.h"

class CFixedMachine : public CCollectSystem {
 public:
  CFixedMachine() : m_before(SetCollectSystem(this)) { SetClock(24, 3, 5, 9, 7, 2); }
  ~CFixedMachine() override { SetCollectSystem(m_before); }

  // Year within the century, month 1-12, day, hour, minute, second.
  void SetClock(int year, int month, int day, int hour, int minute, int second) {
    struct tm now = {};
    now.tm_year = 100 + year;
    now.tm_mon = month - 1;
    now.tm_mday = day;
    now.tm_hour = hour;
    now.tm_min = minute;
    now.tm_sec = second;
    m_now = now;
  }
  int Socket(int, int, int) override { return kSocket; }
  int Open(const char*, int) override {
    errno = ENOENT;
    return -1;
  }
  int Ioctl(int, unsigned long request, void* argument) override {
    if (request == SIOCGIFCONF) {
      static_cast<struct ifconf*>(argument)->ifc_len = 0;
      return 0;
    }
    errno = EINVAL;
    return -1;
  }
  int Close(int) override { return 0; }
  int Uname(struct utsname* names) override {
    memset(names, 0, sizeof *names);
    strcpy(names->nodename, "host");
    strcpy(names->release, "6.1.0");
    return 0;
  }
  int RunProgram(const char* const*, std::string* output) override {
    output->clear();
    return 0;
  }
  void LocalNow(struct tm* now) override {
    *now = m_now;
  }

 private:
  static constexpr int kSocket = 100;
  CCollectSystem* m_before;
  struct tm m_now;
};

#endif
