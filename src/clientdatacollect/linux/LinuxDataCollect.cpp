/*
 * Gathers the client's system information into one '@'-separated text. KVQ_GetRealSystemInfo calls
 * each collector in a fixed order: version, local time, two addresses, two MACs, node name,
 * release, disk serial, CPU identifier and BIOS serial. It cuts each item to its limit and returns
 * -1 unless every item but the second address and MAC came back non-empty. Interfaces are read
 * with ioctls on a datagram socket. The disk serial comes from ATA identify data, else from a SCSI
 * INQUIRY over SG_IO, and the CPU and BIOS fields from filtered dmidecode output.
 */
#include "clientdatacollect/linux/LinuxDataCollect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/hdreg.h>
#include <net/if.h>
#include <netinet/in.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "clientdatacollect/linux/CollectSystem.h"
#include "vorelqdxc/VorelQdxcSystemInfo.h"

namespace {

// The line that the interface-list failure names, as it always has.
constexpr int kInterfaceListLine = 752;
// The entry count is capped at this, so at most 16 interfaces are examined.
constexpr int kInterfaceRoom = 16;

// Tried in this order. The first that opens is used, and for SCSI it must also pass the driver
// version check; a query that then fails does not move on to the next disk.
const char* const kDisks[] = {"/dev/sda", "/dev/hda"};

const char* const kCpuCommand[] = {"dmidecode", "-t", "4", nullptr};
const char* const kBiosCommand[] = {"dmidecode", "-t", "1", nullptr};

// Copies at most room - 1 characters of source (which holds at most
// sourceSize bytes) and terminates.
void CopyText(char* target, size_t room, const char* source, size_t sourceSize) {
  // strnlen bounds the scan for sources such as utsname fields or interface names, which may fill
  // their array without a terminator. room must be at least 1.
  size_t length = strnlen(source, sourceSize);
  if (length > room - 1) {
    length = room - 1;
  }
  memcpy(target, source, length);
  target[length] = '\0';
}

// One interface query on a request holding only the interface's name.
int QueryInterface(CCollectSystem* system, int fd, unsigned long request, const char* name,
                   struct ifreq* answer) {
  // Zeroing first leaves only the name set, so fields from an earlier answer in the same reused
  // ifreq never reach the driver.
  memset(answer, 0, sizeof *answer);
  CopyText(answer->ifr_name, sizeof answer->ifr_name, name, IFNAMSIZ);
  return system->Ioctl(fd, request, answer);
}

void FormatMac(const struct ifreq& answer, char (&text)[kMacTextSize]) {
  // The first six hardware-address bytes become 12 lower-case hex digits, which with the
  // terminator fill the 13 bytes of text.
  const auto* bytes = reinterpret_cast<const unsigned char*>(answer.ifr_hwaddr.sa_data);
  snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3],
           bytes[4], bytes[5]);
}

void FormatAddress(const struct ifreq& answer, char (&text)[kAddressTextSize]) {
  struct sockaddr_in address;
  // On a failed conversion the address is left empty rather than partly written.
  memcpy(&address, &answer.ifr_addr, sizeof address);
  if (inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) == nullptr) {
    text[0] = '\0';
  }
}

// Compared as formatted text: the unset address, the loopback address and an all-zero hardware
// address are skipped.
bool IsUsable(const char* mac, const char* address) {
  return strcmp(address, "0.0.0.0") != 0 && strcmp(address, "127.0.0.1") != 0 &&
         strcmp(mac, "000000000000") != 0;
}

// The MAC and address of one interface; false when a query failed.
bool DescribeInterface(CCollectSystem* system, int fd, const char* name,
                       char (&mac)[kMacTextSize], char (&address)[kAddressTextSize]) {
  struct ifreq answer;
  // The flags query only checks that the interface answers; the hardware-address query overwrites
  // its result. Any failure ends the whole walk in getLocalMacInfo.
  if (QueryInterface(system, fd, SIOCGIFFLAGS, name, &answer) != 0 ||
      QueryInterface(system, fd, SIOCGIFHWADDR, name, &answer) != 0) {
    return false;
  }
  FormatMac(answer, mac);
  // The MAC is formatted first because the address query reuses answer.
  if (QueryInterface(system, fd, SIOCGIFADDR, name, &answer) != 0) {
    return false;
  }
  FormatAddress(answer, address);
  return true;
}

// The text being assembled: items cut to their limits, separated by '@'.
class CItemText {
 public:
  // Writes no bounds check of its own; the static_assert on the limits keeps every item and
  // separator inside m_text.
  void Add(const char* item, size_t limit) {
    AddLast(item, limit);
    m_text[m_length++] = '@';
  }
  void AddLast(const char* item, size_t limit) {
    size_t length = strnlen(item, limit);
    memcpy(m_text + m_length, item, length);
    m_length += length;
  }
  // Copies the terminated text; returns its length.
  int CopyTo(char* out) {
    // out receives m_length + 1 bytes, at most 141 by the sum checked below.
    m_text[m_length] = '\0';
    memcpy(out, m_text, m_length + 1);
    return static_cast<int>(m_length);
  }

 private:
  // Far more than the eleven limits and separators add up to.
  char m_text[kSystemInfoTextSize] = {};
  size_t m_length = 0;
};

// Item limits.
constexpr size_t kVersionLimit = 1;
// Each limit matches its text's width: 19 for "YYYY-MM-DD HH:MM:SS", 15 for a dotted IPv4 address
// and 12 for the MAC digits.
constexpr size_t kTimeLimit = 19;
constexpr size_t kAddressLimit = 15;
constexpr size_t kMacLimit = 12;
constexpr size_t kNodeNameLimit = 9;
constexpr size_t kReleaseLimit = 5;
constexpr size_t kDiskSerialLimit = 16;
constexpr size_t kCpuIdLimit = 16;
constexpr size_t kBiosSerialLimit = 10;
// The limits sum to 1+19+30+24+9+5+16+16+10 = 130; with 10 separators that gives 140, below 256.
static_assert(kVersionLimit + kTimeLimit + 2 * kAddressLimit + 2 * kMacLimit + kNodeNameLimit +
                      kReleaseLimit + kDiskSerialLimit + kCpuIdLimit + kBiosSerialLimit + 10 <
                  kSystemInfoTextSize,
              "the text stays below 256 bytes");

// The identify serial is preferred, its 20-byte field cut to 16 characters here. Only when it is
// empty is the SCSI unit serial page asked.
void GetDiskSerial(char (&serial)[kDiskSerialLimit + 1]) {
  char identify[kIdentifySerialSize + 1];
  GetIdentifyDiskSerial(identify);
  if (identify[0] != '\0') {
    CopyText(serial, sizeof serial, identify, sizeof identify);
    return;
  }
  GetScsiTypeHardDiskID(serial, sizeof serial);
}

}  // namespace

int getLocalMacInfo(char (&firstMac)[kMacTextSize], char (&secondMac)[kMacTextSize],
                    char (&firstAddress)[kAddressTextSize],
                    char (&secondAddress)[kAddressTextSize]) {
  CCollectSystem* system = GetCollectSystem();
  // The socket only serves as the descriptor the interface ioctls run on.
  int fd = system->Socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) {
    perror("socket");
    return -1;
  }
  struct ifreq entries[kInterfaceRoom];
  memset(entries, 0, sizeof entries);
  struct ifconf list;
  // ifc_len goes in as the buffer's size and comes back as the bytes filled.
  list.ifc_len = sizeof entries;
  list.ifc_req = entries;
  if (system->Ioctl(fd, SIOCGIFCONF, &list) != 0) {
    printf("ioctl: %s [%s:%d]\n", strerror(errno), __FILE__, kInterfaceListLine);
    system->Close(fd);
    return -1;
  }
  // Only whole entries count: a length of three and a half ifreq sizes gives 3. A negative length
  // gives none.
  int count = list.ifc_len < 0 ? 0 : list.ifc_len / static_cast<int>(sizeof(struct ifreq));
  count = count > kInterfaceRoom ? kInterfaceRoom : count;
  int kept = 0;
  // The walk runs from the list's end. With usable entries A, B and C in list order, C fills the
  // first pair and B the second, and A is never queried.
  for (int i = count - 1; i >= 0 && kept < 2; --i) {
    char mac[kMacTextSize] = {};
    char address[kAddressTextSize] = {};
    // A failed query returns -1 at once; pairs already filled from later entries are kept.
    if (!DescribeInterface(system, fd, entries[i].ifr_name, mac, address)) {
      system->Close(fd);
      return -1;
    }
    if (!IsUsable(mac, address)) {
      continue;
    }
    // Whole arrays are copied, terminator included, since both sides have the same size.
    memcpy(kept == 0 ? firstMac : secondMac, mac, sizeof mac);
    memcpy(kept == 0 ? firstAddress : secondAddress, address, sizeof address);
    ++kept;
  }
  system->Close(fd);
  return 0;
}

void GetLinuxSysTime(char (&text)[kTimeTextSize]) {
  struct tm now;
  GetCollectSystem()->LocalNow(&now);
  // tm_year counts from 1900 and tm_mon from 0, so tm_mon 0 prints month 01.
  int length = snprintf(text, sizeof text, "%d-%02d-%02d ", now.tm_year + 1900, now.tm_mon + 1,
                        now.tm_mday);
  // snprintf returns the length it wanted, so the time is appended only when the date part was
  // written whole.
  if (length > 0 && static_cast<size_t>(length) < sizeof text) {
    snprintf(text + length, sizeof text - length, "%02d:%02d:%02d", now.tm_hour, now.tm_min,
             now.tm_sec);
  }
}

int GetDeviceNameAndOsVersion(char* nodeName, size_t nodeRoom, char* release,
                              size_t releaseRoom) {
  struct utsname names;
  memset(&names, 0, sizeof names);
  int result = GetCollectSystem()->Uname(&names);
  if (result != 0) {
    return result;
  }
  // Each field is cut to the caller's room: KVQ_GetRealSystemInfo passes 10 and 6, keeping 9 and 5
  // characters.
  CopyText(nodeName, nodeRoom, names.nodename, sizeof names.nodename);
  CopyText(release, releaseRoom, names.release, sizeof names.release);
  return 0;
}

void GetIdentifyDiskSerial(char (&serial)[kIdentifySerialSize + 1]) {
  serial[0] = '\0';
  CCollectSystem* system = GetCollectSystem();
  int fd = -1;
  for (const char* disk : kDisks) {
    if ((fd = system->Open(disk, O_RDONLY)) >= 0) {
      break;
    }
  }
  if (fd < 0) {
    return;
  }
  unsigned char identify[kIdentifySize] = {};
  // The descriptor is closed before parsing, since only the filled buffer is needed afterwards.
  int result = system->Ioctl(fd, HDIO_GET_IDENTITY, identify);
  system->Close(fd);
  if (result == 0) {
    // Passing the full 512 bytes lets ReadIdentifySerial take all 20 serial bytes.
    ReadIdentifySerial(identify, sizeof identify, serial);
  }
}

int GetScsiTypeHardDiskID(char* serial, size_t room) {
  serial[0] = '\0';
  int fd = -1;
  for (const char* disk : kDisks) {
    if ((fd = open_scsi_device(disk)) >= 0) {
      break;
    }
  }
  if (fd < 0) {
    // fd is -1 here, the negative result for no disk answering.
    return fd;
  }
  // 0 even when the page held an empty serial; the page is not checked further.
  int result = scsi_inquiry_unit_serial_number(fd, serial, room);
  GetCollectSystem()->Close(fd);
  return result;
}

int open_scsi_device(const char* path) {
  CCollectSystem* system = GetCollectSystem();
  // An INQUIRY needs no write access.
  int fd = system->Open(path, O_RDONLY);
  if (fd < 0) {
    return -1;
  }
  int version = 0;
  // When the ioctl fails or the version is below 30000, the descriptor is closed here so that none
  // is left open.
  if (system->Ioctl(fd, SG_GET_VERSION_NUM, &version) < 0 || version < 30000) {
    system->Close(fd);
    return -1;
  }
  return fd;
}

int scsi_inquiry_unit_serial_number(int fd, char* serial, size_t room) {
  serial[0] = '\0';
  // The six-byte command block of the INQUIRY. page and sense start zeroed, so bytes not received
  // read as 0.
  unsigned char command[6] = {0x12, 0x01, 0x80, 0x00, 0xFF, 0x00};
  unsigned char page[255] = {};
  unsigned pageLength = sizeof page;
  unsigned char sense[32] = {};
  unsigned senseLength = sizeof sense;
  // Any sense data counts as failure, including the check condition for which scsi_io itself
  // returns 0.
  if (scsi_io(fd, command, sizeof command, SG_DXFER_FROM_DEV, page, &pageLength, sense,
              &senseLength) != 0 ||
      senseLength > 0) {
    return -1;
  }
  // pageLength now holds the bytes actually received, which bounds the read of the page's length
  // byte.
  ReadVpdUnitSerial(page, pageLength, serial, room);
  return 0;
}

int scsi_io(int fd, unsigned char* command, unsigned char commandLength, int direction,
            unsigned char* data, unsigned* dataLength, unsigned char* sense,
            unsigned* senseLength) {
  sg_io_hdr_t header;
  memset(&header, 0, sizeof header);
  // 'S' marks the header as the SCSI generic interface that SG_IO expects.
  header.interface_id = 'S';
  header.dxfer_direction = direction;
  header.cmdp = command;
  header.cmd_len = commandLength;
  header.dxferp = data;
  header.dxfer_len = *dataLength;
  header.sbp = sense;
  // mx_sb_len is a single byte, so the sense room is capped at 255; this file's caller passes 32.
  header.mx_sb_len = static_cast<unsigned char>(*senseLength > 255 ? 255 : *senseLength);
  header.timeout = 164;
  if (GetCollectSystem()->Ioctl(fd, SG_IO, &header) < 0) {
    perror("SG_IO ioctl failed");
    return -1;
  }
  // What the driver reports is trusted only within the buffers given.
  bool residValid = header.resid >= 0 && static_cast<unsigned>(header.resid) <= *dataLength;
  *dataLength = residValid ? *dataLength - static_cast<unsigned>(header.resid) : 0;
  // dataLength is now room minus resid, for example 255 - 200 = 55 bytes. The sense length is
  // likewise capped at the room given to the driver.
  unsigned senseWritten = header.sb_len_wr;
  *senseLength = senseWritten < header.mx_sb_len ? senseWritten : header.mx_sb_len;
  // A check condition with sense data returns 0 and leaves the sense to the caller; without sense,
  // the code falls through to the status checks.
  if ((header.info & SG_INFO_CHECK) != 0 && *senseLength > 0) {
    return 0;
  }
  // The SCSI, host and driver statuses are checked in that order, so the first nonzero one decides
  // the result.
  if (header.masked_status != 0) {
    printf("status=0x%x\n", header.status);
    printf("masked_status=0x%x\n", header.masked_status);
    return -2;
  }
  if (header.host_status != 0) {
    printf("host_status=0x%x\n", header.host_status);
    return -3;
  }
  if (header.driver_status != 0) {
    printf("driver_status=0x%x\n", header.driver_status);
    return -4;
  }
  return 0;
}

void executeCMD(const char* const* argv, const char* pattern, char (&output)[kCommandTextSize]) {
  // With nothing to run or nothing to match, output is left unchanged.
  if (argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0' || pattern == nullptr) {
    return;
  }
  std::string printed;
  // The whole standard output, up to kProgramOutputLimit bytes, is held in printed before any
  // filtering.
  const int result = GetCollectSystem()->RunProgram(argv, &printed);
  if (result == kProgramMissing) {
    return;  // a machine without the program: nothing to report
  }
  if (result != kProgramRan) {
    // The command line is rebuilt from argv only for the message.
    std::string command = argv[0];
    for (const char* const* argument = argv + 1; *argument != nullptr; ++argument) {
      command.append(" ").append(*argument);
    }
    printf("popen %s error\n", command.c_str());
    return;
  }
  // Appends rather than overwrites, so output must start terminated; the callers here pass a
  // zeroed buffer.
  AppendMatchingLines(printed.data(), printed.size(), pattern, output);
}

void GetCpuSerial(char* text, size_t room) {
  char output[kCommandTextSize] = {};
  // Lines with "ID" anywhere are kept, but ParseCpuId then takes only the first "ID:".
  executeCMD(kCpuCommand, "ID", output);
  ParseCpuId(output, text, room);
}

void GetBIOSSerial(char* text, size_t room) {
  char output[kCommandTextSize] = {};
  // The first "Serial Number:" label decides, and its value ends at the first blank.
  executeCMD(kBiosCommand, "Serial Number", output);
  ParseBiosSerial(output, text, room);
}

int KVQ_GetRealSystemInfo(char* buffer, int& length) {
  CItemText text;
  // The order of the Add calls is the field order of the text.
  text.Add(C_LIN_VER, kVersionLimit);

  char time[kTimeTextSize] = {};
  GetLinuxSysTime(time);
  text.Add(time, kTimeLimit);

  char firstMac[kMacTextSize] = {};
  char secondMac[kMacTextSize] = {};
  char firstAddress[kAddressTextSize] = {};
  char secondAddress[kAddressTextSize] = {};
  // The result is ignored: on failure the pairs keep what was found or stay empty, and the
  // completeness check below catches an empty first pair.
  getLocalMacInfo(firstMac, secondMac, firstAddress, secondAddress);
  text.Add(firstAddress, kAddressLimit);
  text.Add(secondAddress, kAddressLimit);
  text.Add(firstMac, kMacLimit);
  text.Add(secondMac, kMacLimit);

  char nodeName[kNodeNameLimit + 1] = {};
  char release[kReleaseLimit + 1] = {};
  // The result is ignored; on failure both stay empty and the text is marked incomplete.
  GetDeviceNameAndOsVersion(nodeName, sizeof nodeName, release, sizeof release);
  text.Add(nodeName, kNodeNameLimit);
  text.Add(release, kReleaseLimit);

  char disk[kDiskSerialLimit + 1] = {};
  GetDiskSerial(disk);
  text.Add(disk, kDiskSerialLimit);

  char cpu[kCpuIdLimit + 1] = {};
  GetCpuSerial(cpu, sizeof cpu);
  text.Add(cpu, kCpuIdLimit);

  char bios[kBiosSerialLimit + 1] = {};
  GetBIOSSerial(bios, sizeof bios);
  // AddLast, so no '@' follows the final item.
  text.AddLast(bios, kBiosSerialLimit);

  // length and buffer are set even when the text is incomplete, so a partial text is still
  // delivered.
  length = text.CopyTo(buffer);
  // The second address and MAC may be empty, so one usable interface is enough. With no dmidecode,
  // for example, cpu and bios stay empty and -1 comes back.
  bool complete = time[0] != '\0' && firstAddress[0] != '\0' && firstMac[0] != '\0' &&
                  nodeName[0] != '\0' && release[0] != '\0' && disk[0] != '\0' &&
                  cpu[0] != '\0' && bios[0] != '\0';
  return complete ? 0 : -1;
}
