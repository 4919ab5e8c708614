// The collection through a machine with fixed answers.
#include "clientdatacollect/linux/LinuxDataCollect.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/ioctl.h>

#include <cstring>
#include <string>
#include <vector>

#include "FakeCollectSystem.h"
#include "support/ChildProcess.h"
#include "vorelqdxc/VorelQdxcSystemInfo.h"

namespace {

struct TText {
  int result;
  int length;
  std::string text;
};

// The 256-byte heap block lets AddressSanitizer catch a write past the end. A length of -7 shows
// when the function does not set it. The text is read as a C string, so it must be terminated.
TText Collect() {
  // Exactly the 256 bytes the function needs.
  std::unique_ptr<char[]> buffer(new char[256]);
  int length = -7;
  int result = KVQ_GetRealSystemInfo(buffer.get(), length);
  return {result, length, buffer.get()};
}

TEST(LinuxDataCollectTest, CompleteTextHasTheElevenItemsInOrder) {
  CompleteMachine machine;
  TText collected = Collect();
  EXPECT_EQ(collected.result, 0);
  // The items are: "2", the time, the addresses of the last and next-to-last usable interfaces,
  // their MACs in the same order, the node name, the release, the disk serial cut to 16, the CPU
  // ID without blanks, and the BIOS serial.
  EXPECT_EQ(collected.text,
            "2@2024-03-05 09:07:02@198.51.100.200@192.0.2.10@aabbccddeeff@001122334455@trader01@"
            "6.1.0@      WD-WCC4N12@57060500FFFBEBBF@CZ1234ABCD");
  EXPECT_EQ(collected.length, static_cast<int>(collected.text.size()));
  EXPECT_TRUE(machine.Unclosed().empty());
}

// The cuts shown are: the time to 19 characters, the node name to 9, the release to 5, the disk
// serial and CPU ID to 16, and the BIOS serial to 10. A full 15-character address is kept whole.
// MACs are lowercase hex with no separators.
TEST(LinuxDataCollectTest, EachItemIsCutToItsLimit) {
  CompleteMachine machine;
  machine.now.tm_year = 10000 - 1900;  // a five-digit year
  machine.nodeName = "a-very-long-node-name-of-this-machine";
  machine.release = "6.1.0-13-amd64";
  machine.identify["/dev/sda"] = IdentifyWithSerial("SERIAL0123456789ABCD");
  machine.programs[kCpuCommand] = "\tID: 01 23 45 67 89 AB CD EF 01 23\n";
  machine.programs[kBiosCommand] = "\tSerial Number: 0123456789ABCDEF\n";
  machine.interfaces = {
      Interface("eth0", {0xde, 0xad, 0xbe, 0xef, 0x00, 0x01}, "203.0.113.255"),
      Interface("eth1", {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc}, "255.255.255.254")};
  TText collected = Collect();
  std::vector<std::string> items = SplitItems(collected.text);
  ASSERT_EQ(items.size(), 11u) << collected.text;
  const std::vector<std::string> expected = {
      "2",           "10000-03-05 09:07:0", "255.255.255.254",  "203.0.113.255",
      "123456789abc", "deadbeef0001",        "a-very-lo",        "6.1.0",
      "SERIAL0123456789",                    "0123456789ABCDEF", "0123456789"};
  EXPECT_EQ(items, expected);
  EXPECT_EQ(collected.result, 0);
  // Even with every item at its limit, the text plus its terminator fits in the 256-byte buffer.
  EXPECT_LT(collected.text.size(), 256u);
}

// Which items make the text complete: all but the second address and MAC.
TEST(LinuxDataCollectTest, MissingItemsMakeTheTextIncomplete) {
  struct TCase {
    const char* what;
    void (*remove)(CFakeCollectSystem&);
    int result;
    size_t emptyItem;  // index of the item left empty
  };
  const TCase cases[] = {
      {"second interface", [](CFakeCollectSystem& m) { m.interfaces.pop_back(); }, 0, 3},
      {"every interface",
       [](CFakeCollectSystem& m) { m.interfaces.clear(); }, -1, 2},
      {"node name", [](CFakeCollectSystem& m) { m.nodeName = ""; }, -1, 6},
      {"release", [](CFakeCollectSystem& m) { m.release = ""; }, -1, 7},
      {"names", [](CFakeCollectSystem& m) { m.unameResult = -1; }, -1, 6},
      {"disk", [](CFakeCollectSystem& m) { m.disks.clear(); }, -1, 8},
      {"identify data",
       [](CFakeCollectSystem& m) {
         // With identify data gone, the serial would come from SCSI; a generic version of 0 shuts
         // that path too.
         m.identify.clear();
         m.sgVersion = 0;
       },
       -1, 8},
      {"dmidecode", [](CFakeCollectSystem& m) { m.programs.clear(); }, -1, 9},
      {"CPU line", [](CFakeCollectSystem& m) { m.programs[kCpuCommand] = "Version: x\n"; }, -1, 9},
      {"BIOS line",
       [](CFakeCollectSystem& m) { m.programs[kBiosCommand] = "UUID: 1\n"; }, -1, 10},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh complete machine, so only the one removal differs.
    CompleteMachine machine;
    c.remove(machine);
    TText collected = Collect();
    std::vector<std::string> items = SplitItems(collected.text);
    ASSERT_EQ(items.size(), 11u) << collected.text;
    // The text keeps all eleven items even when one is empty, so the item positions never shift.
    EXPECT_EQ(items[c.emptyItem], "");
    EXPECT_EQ(collected.result, c.result);
    EXPECT_EQ(collected.length, static_cast<int>(collected.text.size()));
    EXPECT_TRUE(machine.Unclosed().empty());
  }
}

TEST(LinuxDataCollectTest, OneUsableInterfaceLeavesTwoSeparatorsInARow) {
  CompleteMachine machine;
  // lo is skipped, so eth0 is the only usable interface. Items 3 and 5, the second address and
  // MAC, stay empty.
  machine.interfaces = {Interface("eth0", {1, 2, 3, 4, 5, 6}, "192.0.2.1"),
                        Interface("lo", {0, 0, 0, 0, 0, 0}, "127.0.0.1")};
  TText collected = Collect();
  EXPECT_NE(collected.text.find("@192.0.2.1@@010203040506@@trader01@"), std::string::npos)
      << collected.text;
  EXPECT_EQ(collected.result, 0);
}

struct TMacs {
  int result;
  std::string firstMac, secondMac, firstAddress, secondAddress;
};

TMacs Macs() {
  // The buffers start zeroed, so an output the function never writes reads as empty.
  char firstMac[kMacTextSize] = {};
  char secondMac[kMacTextSize] = {};
  char firstAddress[kAddressTextSize] = {};
  char secondAddress[kAddressTextSize] = {};
  int result = getLocalMacInfo(firstMac, secondMac, firstAddress, secondAddress);
  return {result, firstMac, secondMac, firstAddress, secondAddress};
}

TEST(LinuxDataCollectTest, InterfaceSelectionSkipsUnusableAndTakesTheLastTwo) {
  CFakeCollectSystem machine;
  machine.interfaces = {Interface("eth0", {1, 1, 1, 1, 1, 1}, "192.0.2.1"),
                        Interface("eth1", {2, 2, 2, 2, 2, 2}, "192.0.2.2"),
                        Interface("lo", {0, 0, 0, 0, 0, 0}, "127.0.0.1"),
                        Interface("lo2", {9, 9, 9, 9, 9, 9}, "127.0.0.1"),
                        Interface("eth2", {3, 3, 3, 3, 3, 3}, "192.0.2.3"),
                        Interface("down", {4, 4, 4, 4, 4, 4}, "0.0.0.0"),
                        Interface("tun0", {0, 0, 0, 0, 0, 0}, "192.0.2.9")};
  TMacs macs = Macs();
  EXPECT_EQ(macs.result, 0);
  EXPECT_EQ(macs.firstMac, "030303030303");
  EXPECT_EQ(macs.firstAddress, "192.0.2.3");
  EXPECT_EQ(macs.secondMac, "020202020202");
  EXPECT_EQ(macs.secondAddress, "192.0.2.2");
  EXPECT_TRUE(machine.Unclosed().empty());
}

TEST(LinuxDataCollectTest, FailedInterfaceQueryKeepsWhatWasFound) {
  // Whichever of the three queries fails on eth1, eth0 does not take its place. The second pair
  // stays empty and the result is -1.
  for (unsigned long failing : {SIOCGIFFLAGS, SIOCGIFHWADDR, SIOCGIFADDR}) {
    CFakeCollectSystem machine;
    machine.interfaces = {Interface("eth0", {1, 1, 1, 1, 1, 1}, "192.0.2.1"),
                          Interface("eth1", {2, 2, 2, 2, 2, 2}, "192.0.2.2"),
                          Interface("eth2", {3, 3, 3, 3, 3, 3}, "192.0.2.3")};
    machine.interfaces[1].failing = failing;
    TMacs macs = Macs();
    EXPECT_EQ(macs.result, -1);
    EXPECT_EQ(macs.firstMac, "030303030303");
    EXPECT_EQ(macs.firstAddress, "192.0.2.3");
    EXPECT_EQ(macs.secondMac, "");
    EXPECT_EQ(macs.secondAddress, "");
    EXPECT_TRUE(machine.Unclosed().empty());
  }
}

TEST(LinuxDataCollectTest, InterfaceListLengthIsBoundedByItsRoom) {
  CFakeCollectSystem machine;
  for (int i = 0; i < 20; ++i) {
    unsigned char n = static_cast<unsigned char>(i + 1);
    machine.interfaces.push_back(Interface("eth" + std::to_string(i), {n, n, n, n, n, n},
                                           "192.0.2." + std::to_string(i + 1)));
  }
  // The fake writes 16 of the 20 names. The results, the 16th and 15th, show that the length
  // claiming far more is not trusted beyond what was written.
  machine.listLength = 1 << 20;  // claims far more than the room of 16
  TMacs macs = Macs();
  EXPECT_EQ(macs.result, 0);
  EXPECT_EQ(macs.firstAddress, "192.0.2.16");
  EXPECT_EQ(macs.secondAddress, "192.0.2.15");

  // The same machine is reused. A negative length yields no interface and still a result of 0.
  machine.listLength = -40;
  macs = Macs();
  EXPECT_EQ(macs.result, 0);
  EXPECT_EQ(macs.firstAddress, "");
}

// The exact bytes the collection writes on its two streams.
TEST(LinuxDataCollectTest, FailureTexts) {
  struct TCase {
    const char* what;
    void (*arrange)(CFakeCollectSystem&);
    const char* out;
    const char* err;
  };
  const TCase cases[] = {
      {"socket", [](CFakeCollectSystem& m) { m.socketErrno = EMFILE; }, "",
       "socket: Too many open files\n"},
      {"interface list", [](CFakeCollectSystem& m) { m.listErrno = EPERM; },
       "ioctl: Operation not permitted [src/clientdatacollect/linux/LinuxDataCollect.cpp:752]\n",
       ""},
      // A machine without the program is no failure.
      {"no dmidecode", [](CFakeCollectSystem& m) { m.programs.clear(); }, "", ""},
      {"dmidecode that cannot start",
       [](CFakeCollectSystem& m) { m.unstartable = {kCpuCommand, kBiosCommand}; },
       "popen dmidecode -t 4 error\npopen dmidecode -t 1 error\n", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The collection runs in a child so its stdout and stderr can be compared byte for byte. The
    // socket failure goes to stderr, while the ioctl and popen failures go to stdout.
    ChildResult child = RunInChild([&c] {
      CompleteMachine machine;
      c.arrange(machine);
      char buffer[256];
      int length = 0;
      KVQ_GetRealSystemInfo(buffer, length);
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.out, c.out);
    EXPECT_EQ(child.err, c.err);
  }
}

TEST(LinuxDataCollectTest, IdentifySerialOfTheFirstDiskThatOpens) {
  CFakeCollectSystem machine;
  machine.disks["/dev/hda"] = true;
  machine.identify["/dev/hda"] = IdentifyWithSerial("HDA-SERIAL-000000001");
  char serial[kIdentifySerialSize + 1];
  GetIdentifyDiskSerial(serial);
  EXPECT_STREQ(serial, "HDA-SERIAL-000000001");
  // /dev/sda is tried first and fails with ENOENT, since only /dev/hda is in disks. Both opens are
  // read-only.
  const std::vector<std::string> opened = {"/dev/sda " + std::to_string(O_RDONLY),
                                           "/dev/hda " + std::to_string(O_RDONLY)};
  EXPECT_EQ(machine.opened, opened);
  EXPECT_TRUE(machine.Unclosed().empty());
}

// A SCSI generic disk that answers an INQUIRY with the given page.
void AnswerInquiry(CFakeCollectSystem& machine, std::vector<unsigned char> page, int resid) {
  machine.disks["/dev/sda"] = true;
  // The lambda checks the exact SG_IO header. The command is a 6-byte SCSI INQUIRY (0x12) with
  // EVPD set for page 0x80, asking for up to 255 bytes, with 32 bytes of sense room and a timeout
  // of 164.
  machine.sgAnswer = [page, resid](sg_io_hdr_t* header) {
    ASSERT_EQ(header->interface_id, 'S');
    ASSERT_EQ(header->dxfer_direction, SG_DXFER_FROM_DEV);
    ASSERT_EQ(header->cmd_len, 6);
    const unsigned char inquiry[6] = {0x12, 0x01, 0x80, 0x00, 0xFF, 0x00};
    ASSERT_EQ(memcmp(header->cmdp, inquiry, 6), 0);
    ASSERT_EQ(header->dxfer_len, 255u);
    ASSERT_EQ(header->mx_sb_len, 32);
    ASSERT_EQ(header->timeout, 164u);
    // At most 255 bytes are copied. resid tells how many of the 255 did not come.
    memcpy(header->dxferp, page.data(), page.size() < 255 ? page.size() : 255);
    header->resid = resid;
  };
}

std::string ScsiSerial(CFakeCollectSystem& machine, int* result) {
  char serial[kIdentifySerialSize + 1];
  *result = GetScsiTypeHardDiskID(serial, sizeof serial);
  EXPECT_TRUE(machine.Unclosed().empty());
  return serial;
}

TEST(LinuxDataCollectTest, ScsiSerialWhenIdentifyGivesNothing) {
  CompleteMachine machine;
  machine.identify.clear();
  // A resid of 255-16 means 16 bytes came: the 4-byte header and the 12 serial characters.
  AnswerInquiry(machine, VpdPage(12, "ZA1B2C3D4E5F"), 255 - 16);
  TText collected = Collect();
  EXPECT_EQ(SplitItems(collected.text)[8], "ZA1B2C3D4E5F");
  EXPECT_EQ(collected.result, 0);
  // Every open of a disk is read-only.
  for (const std::string& open : machine.opened) {
    EXPECT_EQ(open.substr(open.find(' ') + 1), std::to_string(O_RDONLY)) << open;
  }
}

TEST(LinuxDataCollectTest, HostileInquiryAnswersStayInTheBuffers) {
  struct TCase {
    const char* what;
    std::vector<unsigned char> page;
    int resid;
    const char* serial;
  };
  std::string serial250(250, 'Q');
  // The cases are a length past the 10 bytes that came, a length past the 21-byte buffer (20 Q
  // plus terminator), a residue below 0 or above 255, and a header with no serial. None of them is
  // an error; they give a cut or empty serial.
  const TCase cases[] = {
      {"length beyond what came", VpdPage(255, "ABCDEF"), 255 - 10, "ABCDEF"},
      {"length beyond the room", VpdPage(251, serial250), 0, "QQQQQQQQQQQQQQQQQQQQ"},
      {"negative residue", VpdPage(6, "ABCDEF"), -5, ""},
      {"residue beyond the buffer", VpdPage(6, "ABCDEF"), 1000, ""},
      {"header only", VpdPage(6, "ABCDEF"), 255 - 4, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    CFakeCollectSystem machine;
    AnswerInquiry(machine, c.page, c.resid);
    int result = -9;
    EXPECT_EQ(ScsiSerial(machine, &result), c.serial);
    EXPECT_EQ(result, 0);
  }
}

TEST(LinuxDataCollectTest, ScsiStatusesAndTheirTexts) {
  struct TCase {
    const char* what;
    void (*set)(sg_io_hdr_t*);
    int ioResult;
    const char* out;
  };
  const TCase cases[] = {
      {"sense data",
       [](sg_io_hdr_t* h) {
         // The sense count of 200 exceeds the 32-byte room. The exit check expects scsi_io to
         // report 32 and return 0, yet the inquiry still fails with an empty serial.
         h->info = SG_INFO_CHECK;
         h->sb_len_wr = 200;  // more than the room of 32
         h->masked_status = 1;
       },
       0, ""},
      {"status",
       [](sg_io_hdr_t* h) {
         h->status = 0x18;
         h->masked_status = 0x0c;
       },
       -2, "status=0x18\nmasked_status=0xc\n"},
      {"host", [](sg_io_hdr_t* h) { h->host_status = 7; }, -3, "host_status=0x7\n"},
      {"driver", [](sg_io_hdr_t* h) { h->driver_status = 0x28; }, -4, "driver_status=0x28\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    ChildResult child = RunInChild([&c] {
      CFakeCollectSystem machine;
      machine.disks["/dev/sda"] = true;
      int fd = open_scsi_device("/dev/sda");
      machine.sgAnswer = [&c](sg_io_hdr_t* header) {
        // A page of length 3 holding "XYZ". Each case's status values are set after it is copied.
        memcpy(header->dxferp, "\0\x80\0\x03XYZ", 7);
        c.set(header);
      };
      unsigned char inquiry[6] = {0x12, 0x01, 0x80, 0x00, 0xFF, 0x00};
      unsigned char data[255];
      unsigned char sense[32];
      unsigned dataLength = sizeof data;
      unsigned senseLength = sizeof sense;
      int result = scsi_io(fd, inquiry, 6, SG_DXFER_FROM_DEV, data, &dataLength, sense,
                           &senseLength);
      char serial[8];
      int inquiryResult = scsi_inquiry_unit_serial_number(fd, serial, sizeof serial);
      // _exit does not flush stdio, so stdout is flushed by hand. The inquiry repeats the scsi_io
      // texts, hence the doubled expected output.
      fflush(stdout);
      // Only the first call's texts are compared; the exit status carries
      // both results and the sense length.
      _exit(result == c.ioResult && inquiryResult == -1 && serial[0] == '\0' &&
                    senseLength == (c.ioResult == 0 ? 32u : 0u)
                ? 0
                : 1);
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitStatus, 0);
    EXPECT_EQ(child.out, std::string(c.out) + c.out);
  }
}

TEST(LinuxDataCollectTest, ScsiDeviceNeedsTheGenericDriverVersion) {
  CFakeCollectSystem machine;
  machine.disks["/dev/sda"] = true;
  // One below the default 30000 is refused, as is a path that does not open.
  machine.sgVersion = 29999;
  EXPECT_EQ(open_scsi_device("/dev/sda"), -1);
  EXPECT_EQ(open_scsi_device("/dev/nothing"), -1);
  int result = 0;
  EXPECT_EQ(ScsiSerial(machine, &result), "");
  EXPECT_LT(result, 0);

  ChildResult child = RunInChild([] {
    CFakeCollectSystem failing;
    // The default version passes, but with no sgAnswer, SG_IO fails with ENOTTY, whose strerror
    // text appears on stderr.
    failing.disks["/dev/sda"] = true;  // SG_IO fails: no answer set
    char serial[17];
    _exit(GetScsiTypeHardDiskID(serial, sizeof serial) == -1 && serial[0] == '\0' ? 0 : 1);
  });
  EXPECT_EQ(child.exitStatus, 0);
  EXPECT_EQ(child.err, "SG_IO ioctl failed: Inappropriate ioctl for device\n");
}

TEST(LinuxDataCollectTest, DmidecodeRunsWithoutShellAndIsFiltered) {
  CFakeCollectSystem machine;
  machine.programs[kCpuCommand] =
      "# dmidecode 3.4\nProcessor Information\n\tSocket Designation: CPU0\n"
      "\tID: A7 06 0A 00 FF FB EB BF\n\tSignature: Type 0\n";
  machine.programs[kBiosCommand] =
      "System Information\n\tManufacturer: X\n\tSerial Number: 5CG1 23\n\tUUID: 1\n";
  char cpu[17];
  char bios[11];
  // The CPU ID loses its blanks and fills 16 characters. The BIOS serial ends at its first blank,
  // giving "5CG1".
  GetCpuSerial(cpu, sizeof cpu);
  GetBIOSSerial(bios, sizeof bios);
  EXPECT_STREQ(cpu, "A7060A00FFFBEBBF");
  EXPECT_STREQ(bios, "5CG1");

  char output[kCommandTextSize] = {};
  // A null argument vector and an empty program name both leave the zeroed output empty.
  executeCMD(nullptr, "ID", output);
  const char* const empty[] = {"", nullptr};
  executeCMD(empty, "ID", output);
  EXPECT_STREQ(output, "");
}

}  // namespace
