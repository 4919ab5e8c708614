// The binary channel log: a sequence of records, each a 16-byte big-endian
// header (descriptor, seconds, microseconds modulo 65536, type, data length,
// zero) followed by the data. The log holds a session's decrypted bytes.
#ifndef QDXC_NETWORK_CHANNELLOG_H
#define QDXC_NETWORK_CHANNELLOG_H

#include <sys/time.h>

#include <cstdio>
#include <string>

constexpr int kChannelLogHeaderSize = 16;

// One whole record (header and data) as it is written to the log.
std::string EncodeChannelLogRecord(int descriptor, const timeval& time, unsigned short type,
                                   unsigned short length, const char* data);

// Writes one record as a single unit and flushes; stream errors are ignored.
void WriteChannelLogRecord(FILE* log, int descriptor, unsigned short type, unsigned short length,
                           const char* data);

// Opens "<directory><name>.slog" for appending, creating it readable and
// writable by the owner only (an existing file is made so) and refusing a
// symbolic link; null on failure.
FILE* OpenChannelLogFile(const char* directory, const char* name);

class CChannel;

// Opens "<directory><name>.slog" as above and makes it the channel's log;
// the file kept in *slot (if any) is closed first. False when it cannot be
// opened, leaving everything as it was.
bool AttachChannelLogFile(CChannel* channel, FILE** slot, const char* directory, const char* name);
// Detaches the channel's log before closing the file in *slot, so no record
// reaches a closed stream; does nothing when *slot is null.
void DetachChannelLogFile(CChannel* channel, FILE** slot);

#endif
