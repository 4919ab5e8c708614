/*
 * Writes the binary channel log. EncodeChannelLogRecord builds each record's header and data, and
 * WriteChannelLogRecord stamps it with the current time and writes and flushes it in one call.
 * OpenChannelLogFile creates or reuses the file with owner-only access. The attach and detach
 * helpers pair that file with a channel's log pointer and the caller's slot.
 */
#include "network/ChannelLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <limits.h>
#include <unistd.h>

#include "network/Channel.h"

namespace {

void PutBigEndian(std::string& out, unsigned long value, int width) {
  // Writes the most significant byte first; with width 4 the value 5 becomes 00 00 00 05.
  for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

}  // namespace

std::string EncodeChannelLogRecord(int descriptor, const timeval& time, unsigned short type,
                                   unsigned short length, const char* data) {
  std::string record;
  record.reserve(kChannelLogHeaderSize + length);
  PutBigEndian(record, static_cast<unsigned int>(descriptor), 4);
  PutBigEndian(record, static_cast<unsigned long>(time.tv_sec) & 0xFFFFFFFFul, 4);
  // Keeps only the low 16 bits of the microseconds: 70000 is recorded as 4464.
  PutBigEndian(record, static_cast<unsigned long>(time.tv_usec) & 0xFFFFul, 2);
  PutBigEndian(record, type, 2);
  PutBigEndian(record, length, 2);
  // The last two header bytes are always zero, which brings the header to 16 bytes.
  PutBigEndian(record, 0, 2);
  if (length > 0) {
    record.append(data, length);
  }
  return record;
}

void WriteChannelLogRecord(FILE* log, int descriptor, unsigned short type, unsigned short length,
                           const char* data) {
  timeval now;
  gettimeofday(&now, nullptr);
  std::string record = EncodeChannelLogRecord(descriptor, now, type, length, data);
  // One fwrite per record: stdio locks the stream per call, so records of
  // concurrent reads and writes never interleave.
  fwrite(record.data(), 1, record.size(), log);
  fflush(log);
}

FILE* OpenChannelLogFile(const char* directory, const char* name) {
  std::string path = std::string(directory) + name + ".slog";
  // An over-long path is refused before the open is tried.
  if (path.size() >= PATH_MAX) {
    return nullptr;
  }
  // O_NOFOLLOW makes the open fail on a symbolic link, and O_APPEND keeps every record at the
  // file's end.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return nullptr;
  }
  // The log holds the session's bytes in clear: a file that already existed
  // with a wider mode is made owner-only, or refused.
  struct stat info;
  if (fstat(fd, &info) != 0 || ((info.st_mode & 0077) != 0 && fchmod(fd, 0600) != 0)) {
    close(fd);
    return nullptr;
  }
  FILE* log = fdopen(fd, "ab");
  // A failed fdopen leaves the descriptor unowned, so it is closed here.
  if (log == nullptr) {
    close(fd);
  }
  return log;
}

bool AttachChannelLogFile(CChannel* channel, FILE** slot, const char* directory, const char* name) {
  FILE* log = OpenChannelLogFile(directory, name);
  if (log == nullptr) {
    return false;
  }
  // The old file is closed only after the new one opened, so a failed open leaves the previous log
  // running.
  DetachChannelLogFile(channel, slot);
  *slot = log;
  channel->SetLogFile(log);
  return true;
}

void DetachChannelLogFile(CChannel* channel, FILE** slot) {
  if (*slot == nullptr) {
    return;
  }
  // Detaching first means no record is written to the stream after fclose.
  channel->SetLogFile(nullptr);
  fclose(*slot);
  *slot = nullptr;
}
