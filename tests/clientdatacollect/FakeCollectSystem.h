// A machine with fixed answers for the system-information collection: a
// list of interfaces, system names, two disks, dmidecode outputs and a
// clock. Installed for its lifetime; every descriptor it hands out is
// tracked so that a test can see that all were closed.
#ifndef QDXC_TESTS_CLIENTDATACOLLECT_FAKECOLLECTSYSTEM_H
#define QDXC_TESTS_CLIENTDATACOLLECT_FAKECOLLECTSYSTEM_H

#include <scsi/sg.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "clientdatacollect/linux/CollectSystem.h"

struct TFakeInterface {
  std::string name;
  std::vector<unsigned char> mac;  // 6 bytes
  std::string address;             // dotted
  unsigned long failing = 0;       // an ioctl request that fails for it
};

class CFakeCollectSystem : public CCollectSystem {
 public:
  CFakeCollectSystem();
  ~CFakeCollectSystem() override;

  int Socket(int domain, int type, int protocol) override;
  int Open(const char* path, int flags) override;
  int Ioctl(int fd, unsigned long request, void* argument) override;
  int Close(int fd) override;
  int Uname(struct utsname* names) override;
  int RunProgram(const char* const* argv, std::string* output) override;
  void LocalNow(struct tm* now) override;

  // Interfaces.
  int socketErrno = 0;  // non-zero: the socket fails with it
  int listErrno = 0;    // non-zero: SIOCGIFCONF fails with it
  std::optional<int> listLength;  // the ifc_len SIOCGIFCONF reports
  std::vector<TFakeInterface> interfaces;
  // Names.
  int unameResult = 0;
  std::string nodeName = "host";
  std::string release = "6.1.0";
  // Disks: those in the map open; identify answers by path (none: the
  // ioctl fails); the SCSI generic version; the SG_IO answer (none: fails).
  std::map<std::string, bool> disks;
  std::map<std::string, std::vector<unsigned char>> identify;
  int sgVersion = 30000;
  std::function<void(sg_io_hdr_t*)> sgAnswer;
  std::vector<std::string> opened;  // "path flags" of each open
  // Programs by their argument vector joined with blanks; a missing one is
  // not on the machine, unless named in unstartable: found but cannot be
  // started.
  std::map<std::string, std::string> programs;
  std::set<std::string> unstartable;
  struct tm now = {};

  std::set<int> Unclosed() const { return m_open; }

 private:
  int NewDescriptor(const std::string& what);
  int ListInterfaces(struct ifconf* list);
  int QueryInterface(unsigned long request, struct ifreq* request_data);

  CCollectSystem* m_before;
  int m_next = 100;
  std::set<int> m_open;
  std::map<int, std::string> m_what;
};

// The commands as the fake's program table names them.
constexpr char kCpuCommand[] = "dmidecode -t 4";
constexpr char kBiosCommand[] = "dmidecode -t 1";

TFakeInterface Interface(const std::string& name, std::vector<unsigned char> mac,
                         const std::string& address);

// A machine on which every item is found, at 2024-03-05 09:07:02.
class CompleteMachine : public CFakeCollectSystem {
 public:
  CompleteMachine();
};

// The '@'-separated items of a system-information text.
std::vector<std::string> SplitItems(const std::string& text);
// A 20-byte disk serial text placed in otherwise zero identify data.
std::vector<unsigned char> IdentifyWithSerial(const std::string& serial20);
// A unit serial number page: length byte then the serial bytes.
std::vector<unsigned char> VpdPage(unsigned char lengthByte, const std::string& serial);

#endif
