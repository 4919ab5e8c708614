/*
 * A fake CCollectSystem that installs itself through SetCollectSystem for its lifetime and answers
 * every system call from its public tables. Socket and Open hand out descriptors numbered upward
 * from 100, each tagged with "socket" or the disk path. Ioctl uses that tag to pick an answer:
 * socket descriptors answer interface requests, and disk descriptors answer identify, SCSI generic
 * version and SG_IO requests. Close removes a descriptor from the open set, so Unclosed shows any
 * descriptor the collection leaked. RunProgram looks a command up by its joined argument vector,
 * and the free helpers build identify data, VPD pages and the split of a result text.
 */
#include "FakeCollectSystem.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/hdreg.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

// The previous system returned by SetCollectSystem is put back by the destructor, so fakes that
// live at the same time must be destroyed in reverse order of creation.
CFakeCollectSystem::CFakeCollectSystem() : m_before(SetCollectSystem(this)) {
  // struct tm counts years from 1900 and months from zero: 124 and 2 make March 2024, so the clock
  // reads 2024-03-05 09:07:02.
  now.tm_year = 124;
  now.tm_mon = 2;
  now.tm_mday = 5;
  now.tm_hour = 9;
  now.tm_min = 7;
  now.tm_sec = 2;
}

CFakeCollectSystem::~CFakeCollectSystem() { SetCollectSystem(m_before); }

// m_next only grows, so a closed number is never handed out again; its tag stays in m_what, but
// Ioctl checks m_open first.
int CFakeCollectSystem::NewDescriptor(const std::string& what) {
  int fd = m_next++;
  m_open.insert(fd);
  m_what[fd] = what;
  return fd;
}

int CFakeCollectSystem::Socket(int, int, int) {
  if (socketErrno != 0) {
    errno = socketErrno;
    return -1;
  }
  return NewDescriptor("socket");
}

// Every attempt is recorded, failed ones too, with the flags as a decimal number. Only a path that
// is a key of disks opens; the mapped bool is never read.
int CFakeCollectSystem::Open(const char* path, int flags) {
  opened.push_back(std::string(path) + " " + std::to_string(flags));
  if (disks.count(path) == 0) {
    errno = ENOENT;
    return -1;
  }
  return NewDescriptor(path);
}

int CFakeCollectSystem::Close(int fd) {
  // An unknown or already closed descriptor gives EBADF, so a second Close of the same descriptor
  // fails.
  if (m_open.erase(fd) == 0) {
    errno = EBADF;
    return -1;
  }
  return 0;
}

int CFakeCollectSystem::Uname(struct utsname* names) {
  // A non-zero unameResult is returned as it is, and names is left untouched.
  if (unameResult != 0) {
    return unameResult;
  }
  // As the system fills them: terminated within their arrays.
  strncpy(names->nodename, nodeName.c_str(), sizeof names->nodename - 1);
  strncpy(names->release, release.c_str(), sizeof names->release - 1);
  return 0;
}

int CFakeCollectSystem::RunProgram(const char* const* argv, std::string* output) {
  // The arguments are joined with single blanks, so {"dmidecode", "-t", "4"} becomes "dmidecode -t
  // 4", the key kCpuCommand. argv[0] must not be null.
  std::string command = argv[0];
  for (const char* const* argument = argv + 1; *argument != nullptr; ++argument) {
    command += std::string(" ") + *argument;
  }
  // unstartable is checked first, so a command listed there and in programs is reported as not
  // started. output is written only on kProgramRan.
  if (unstartable.count(command) != 0) {
    return kProgramNotStarted;
  }
  auto program = programs.find(command);
  if (program == programs.end()) {
    return kProgramMissing;
  }
  *output = program->second;
  return kProgramRan;
}

void CFakeCollectSystem::LocalNow(struct tm* time) { *time = now; }

int CFakeCollectSystem::ListInterfaces(struct ifconf* list) {
  if (listErrno != 0) {
    errno = listErrno;
    return -1;
  }
  // room is the number of whole ifreq slots the caller offered. No more names than that are
  // written, whatever is in interfaces.
  size_t room = static_cast<size_t>(list->ifc_len) / sizeof(struct ifreq);
  size_t count = 0;
  for (; count < interfaces.size() && count < room; ++count) {
    memset(&list->ifc_req[count], 0, sizeof(struct ifreq));
    strncpy(list->ifc_req[count].ifr_name, interfaces[count].name.c_str(), IFNAMSIZ - 1);
  }
  // When listLength is set, it replaces the true byte count, so a test can make the reported
  // length claim more than was written, or a negative value.
  list->ifc_len = listLength ? *listLength : static_cast<int>(count * sizeof(struct ifreq));
  return 0;
}

int CFakeCollectSystem::QueryInterface(unsigned long request, struct ifreq* answer) {
  // The first entry with the asked name answers. A request other than SIOCGIFHWADDR or
  // SIOCGIFADDR, such as SIOCGIFFLAGS, succeeds without writing anything, unless it is the entry's
  // failing request.
  for (const TFakeInterface& entry : interfaces) {
    if (entry.name != answer->ifr_name) {
      continue;
    }
    if (entry.failing == request) {
      errno = ENODEV;
      return -1;
    }
    if (request == SIOCGIFHWADDR) {
      // Six bytes are copied, so each entry's mac needs at least six.
      memcpy(answer->ifr_hwaddr.sa_data, entry.mac.data(), 6);
    } else if (request == SIOCGIFADDR) {
      struct sockaddr_in address = {};
      address.sin_family = AF_INET;
      inet_pton(AF_INET, entry.address.c_str(), &address.sin_addr);
      memcpy(&answer->ifr_addr, &address, sizeof address);
    }
    return 0;
  }
  errno = ENODEV;
  return -1;
}

int CFakeCollectSystem::Ioctl(int fd, unsigned long request, void* argument) {
  if (m_open.count(fd) == 0) {
    errno = EBADF;
    return -1;
  }
  const std::string& what = m_what[fd];
  if (what == "socket") {
    if (request == SIOCGIFCONF) {
      return ListInterfaces(static_cast<struct ifconf*>(argument));
    }
    return QueryInterface(request, static_cast<struct ifreq*>(argument));
  }
  // Disk descriptors answer only the three requests below. Any other request, including SG_IO
  // without sgAnswer, falls to ENOTTY.
  if (request == HDIO_GET_IDENTITY) {
    auto data = identify.find(what);
    if (data == identify.end()) {
      errno = EINVAL;
      return -1;
    }
    // Identify data longer than 512 bytes is cut at 512.
    memcpy(argument, data->second.data(), data->second.size() < 512 ? data->second.size() : 512);
    return 0;
  }
  if (request == SG_GET_VERSION_NUM) {
    *static_cast<int*>(argument) = sgVersion;
    return 0;
  }
  if (request == SG_IO && sgAnswer) {
    sgAnswer(static_cast<sg_io_hdr_t*>(argument));
    return 0;
  }
  errno = ENOTTY;
  return -1;
}

// Bytes 20 to 39 hold the serial. A shorter text leaves zeros after it, and a longer one is cut at
// 20 bytes.
std::vector<unsigned char> IdentifyWithSerial(const std::string& serial20) {
  std::vector<unsigned char> data(512, 0);
  memcpy(data.data() + 20, serial20.data(), serial20.size() < 20 ? serial20.size() : 20);
  return data;
}

std::vector<unsigned char> VpdPage(unsigned char lengthByte, const std::string& serial) {
  // The length byte is not checked against the serial, so a page can claim more or fewer bytes
  // than follow it.
  std::vector<unsigned char> page = {0x00, 0x80, 0x00, lengthByte};
  page.insert(page.end(), serial.begin(), serial.end());
  return page;
}

// n separators give n+1 items, and adjacent separators give an empty item. For example, "a@@b"
// gives {"a", "", "b"}, and "" gives one empty item.
std::vector<std::string> SplitItems(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  for (size_t at; (at = text.find('@', start)) != std::string::npos; start = at + 1) {
    items.push_back(text.substr(start, at - start));
  }
  items.push_back(text.substr(start));
  return items;
}

TFakeInterface Interface(const std::string& name, std::vector<unsigned char> mac,
                         const std::string& address) {
  return TFakeInterface{name, std::move(mac), address, 0};
}

CompleteMachine::CompleteMachine() {
  // lo comes first, so the two usable interfaces are eth0 and eth1. The expected text lists eth1
  // before eth0.
  interfaces = {Interface("lo", {0, 0, 0, 0, 0, 0}, "127.0.0.1"),
                Interface("eth0", {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, "192.0.2.10"),
                Interface("eth1", {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}, "198.51.100.200")};
  nodeName = "trader01";
  release = "6.1.0";
  disks["/dev/sda"] = true;
  // The 19-character text leaves byte 39 zero. The collected item shows only its first 16
  // characters.
  identify["/dev/sda"] = IdentifyWithSerial("      WD-WCC4N12345");
  programs[kCpuCommand] = "Processor Information\n\tID: 57 06 05 00 FF FB EB BF\n";
  programs[kBiosCommand] = "System Information\n\tSerial Number: CZ1234ABCD\n";
}
