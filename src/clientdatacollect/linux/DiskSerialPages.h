// Reading a disk's serial number out of the pages the disk answers with:
// the SCSI unit serial number page and the ATA identify data. Both stay
// within what was received and within the destination.
#ifndef QDXC_CLIENTDATACOLLECT_LINUX_DISKSERIALPAGES_H
#define QDXC_CLIENTDATACOLLECT_LINUX_DISKSERIALPAGES_H

#include <cstddef>

// ATA identify data: 512 bytes, the serial number in bytes 20-39.
constexpr size_t kIdentifySize = 512;
constexpr size_t kIdentifySerialOffset = 20;
constexpr size_t kIdentifySerialSize = 20;

// The serial of the unit serial number page (INQUIRY, vital product data
// page 0x80): byte 3 gives its length, the serial follows from byte 4. The
// length is clamped to the received bytes and to room - 1; serial is
// terminated (empty when fewer than 4 bytes came). Returns the serial's
// length.
size_t ReadVpdUnitSerial(const unsigned char* page, size_t received, char* serial, size_t room);

// The 20-byte serial field of identify data, exactly as stored, terminated
// (empty when fewer than 40 bytes came).
void ReadIdentifySerial(const unsigned char* identify, size_t received,
                        char (&serial)[kIdentifySerialSize + 1]);

#endif
