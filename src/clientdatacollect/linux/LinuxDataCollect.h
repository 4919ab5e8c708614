// Collection of the client system information: the machine's addresses,
// names, disk serial, CPU and BIOS identifiers, and the text that joins
// them. Every query goes through the current CCollectSystem.
#ifndef QDXC_CLIENTDATACOLLECT_LINUX_LINUXDATACOLLECT_H
#define QDXC_CLIENTDATACOLLECT_LINUX_LINUXDATACOLLECT_H

#include <cstddef>

#include "clientdatacollect/linux/DiskSerialPages.h"
#include "clientdatacollect/linux/DmidecodeOutput.h"

// The format version, the first item of the text.
constexpr char C_LIN_VER[] = "2";

// Room of the texts, terminator included.
constexpr size_t kSystemInfoTextSize = 256;
constexpr size_t kMacTextSize = 13;      // 12 hexadecimal digits
constexpr size_t kAddressTextSize = 16;  // dotted IPv4 address
constexpr size_t kTimeTextSize = 20;     // "YYYY-MM-DD HH:MM:SS"

// The MAC (12 lower-case hexadecimal digits) and IPv4 address texts of the
// first two usable interfaces, walking the system's list from its end; an
// interface with address 0.0.0.0 or 127.0.0.1 or an all-zero MAC is not
// usable. 0, or -1 when a query failed (what was found before stays).
int getLocalMacInfo(char (&firstMac)[kMacTextSize], char (&secondMac)[kMacTextSize],
                    char (&firstAddress)[kAddressTextSize],
                    char (&secondAddress)[kAddressTextSize]);

// The local time now as "%d-%02d-%02d %02d:%02d:%02d".
void GetLinuxSysTime(char (&text)[kTimeTextSize]);

// The system's node name and release, each cut to its room - 1 characters.
// 0, or the failed query's result with both outputs untouched.
int GetDeviceNameAndOsVersion(char* nodeName, size_t nodeRoom, char* release,
                              size_t releaseRoom);

// The serial field of the ATA identify data of "/dev/sda", else of
// "/dev/hda"; empty when neither opens or answers.
void GetIdentifyDiskSerial(char (&serial)[kIdentifySerialSize + 1]);

// The unit serial number of "/dev/sda", else of "/dev/hda", through the SCSI
// generic driver. 0, or negative when no disk answered.
int GetScsiTypeHardDiskID(char* serial, size_t room);
// Opens path read-only and accepts it when the SCSI generic driver answers
// with version 30000 or later. The descriptor, or -1.
int open_scsi_device(const char* path);
// INQUIRY of the unit serial number page. 0, or -1 when the command failed
// or came back with sense data.
int scsi_inquiry_unit_serial_number(int fd, char* serial, size_t room);
// One SG_IO command. dataLength and senseLength hold the rooms on the way
// in and the bytes received on the way out. 0; -1 when SG_IO failed; -2, -3
// or -4 for a bad SCSI, host or driver status.
int scsi_io(int fd, unsigned char* command, unsigned char commandLength, int direction,
            unsigned char* data, unsigned* dataLength, unsigned char* sense,
            unsigned* senseLength);

// Runs the system program of argv (null-terminated) and appends the lines of
// its output that contain pattern to output (AppendMatchingLines). Nothing,
// and nothing printed, when the machine has no such program; "popen %s
// error\n" on standard output when it is there but cannot be started.
void executeCMD(const char* const* argv, const char* pattern, char (&output)[kCommandTextSize]);

// The CPU identifier and the BIOS serial number from dmidecode, each at most
// room - 1 characters.
void GetCpuSerial(char* text, size_t room);
void GetBIOSSerial(char* text, size_t room);

#endif
