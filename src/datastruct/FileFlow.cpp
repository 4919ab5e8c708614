/*
 * Stores the records of a flow in a content file and an index file, and keeps m_positions as an
 * in-memory copy of the index entries. GetOffset finds a record from the nearest entry and steps
 * over length fields, with a shortcut for reading the record after the last one read. Append
 * writes the record and, on every hundredth record, an index entry. ResumeFile rebuilds the count
 * from existing files. InitFile cuts both files back to m_count, and a phase change archives both
 * files and restarts the flow at zero.
 */
#include "datastruct/FileFlow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "datastruct/Date.h"
#include "utility/BigEndian.h"
#include "utility/Path.h"
#include "utility/Stop.h"

namespace {

// An index entry is written after every 100 records, so reaching any record takes at most 99
// steps.
const int kBlockSize = 100;  // records per index entry
const int kEntrySize = 16;   // offset and reserved bytes
const int kPhaseSize = 2;    // index file header
const int kLengthSize = 4;   // content record header

// A zero size counts as written, because fwrite returns 0 for it.
bool WriteAll(FILE* file, const void* data, size_t size) {
  return size == 0 || fwrite(data, 1, size, file) == size;
}

// Reads the length field at offset; false when it cannot be read whole.
bool ReadLength(FILE* file, off_t offset, uint32_t& length) {
  unsigned char field[kLengthSize];
  // On success the stream stands right after the length field, and Get relies on this to fread the
  // body next.
  if (fseeko(file, offset, SEEK_SET) != 0 || fread(field, 1, kLengthSize, file) != kLengthSize) {
    return false;
  }
  length = static_cast<uint32_t>(GetBigEndian(field, kLengthSize));
  return true;
}

bool CutFile(FILE* file, off_t size) {
  // The flush comes first so that no buffered bytes reach the file after the cut.
  return fflush(file) == 0 && ftruncate(fileno(file), size) == 0;
}

// Renames the converted paths without ever replacing an existing file.
bool MoveFile(const std::string& from, const std::string& to) {
  char source[kMaxPathSize];
  char target[kMaxPathSize];
  if (!convertPath(source, from.c_str()) || !convertPath(target, to.c_str())) {
    // errno is set so that the stop message from StopBackup carries a reason.
    errno = ENAMETOOLONG;
    return false;
  }
  // RENAME_NOREPLACE makes the rename fail with EEXIST when the target already exists.
  if (renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0) {
    return true;
  }
  // EINVAL and ENOSYS mean the exclusive rename is unavailable; any other error, EEXIST included,
  // is final.
  if (errno != EINVAL && errno != ENOSYS) {
    return false;
  }
  // The file system cannot rename exclusively: link, then drop the old name.
  return link(source, target) == 0 && unlink(source) == 0;
}

// Archiving never destroys records: a file that cannot be moved ends the
// process with the old files in place.
[[noreturn]] void StopBackup(const std::string& from, const std::string& to) {
  // The message reads errno when it is built, so callers must restore errno before calling.
  std::string message = "Can not move CFlow file " + from + " to " + to + ": " + strerror(errno);
  QDXC_RUNTIME_ERROR(message.c_str());
}

}  // namespace

CFileFlow::CFileFlow(const char* name, const char* path, bool resume)
    : m_indexFile(nullptr),
      m_contentFile(nullptr),
      m_count(0),
      m_contentEnd(0),
      m_lastRead(-1),
      m_afterLastRead(0),
      m_phase(0) {
  OpenFile(name, path, resume);
}

CFileFlow::CFileFlow(int id, const char* path, bool resume)
    : CFileFlow(FlowNameOfId(id).c_str(), path, resume) {}

CFileFlow::~CFileFlow() { CloseFile(); }

int CFileFlow::GetCount() { return m_count; }

unsigned short CFileFlow::GetCommPhaseNo() { return m_phase; }

int* CFileFlow::GetCountPtr() { return &m_count; }

void CFileFlow::CloseFile() {
  // Each pointer is nulled after closing, so a later call, such as the destructor's after a failed
  // archive, closes nothing twice.
  if (m_indexFile != nullptr) {
    fclose(m_indexFile);
    m_indexFile = nullptr;
  }
  if (m_contentFile != nullptr) {
    fclose(m_contentFile);
    m_contentFile = nullptr;
  }
}

void CFileFlow::ForgetLastRead() {
  m_lastRead = -1;
  m_afterLastRead = 0;
}

void CFileFlow::OpenFile(const char* name, const char* path, bool resume) {
  CloseFile();
  m_name = name;
  m_path = path;
  m_count = 0;
  m_contentEnd = 0;
  // Entry 0 is offset 0, because record 0 starts at the beginning of the content file.
  m_positions.assign(1, 0);
  ForgetLastRead();
  // "a+b" creates missing files and reads anywhere, but every write goes to the end of the file.
  m_indexFile = mfopen((m_path + m_name + ".id").c_str(), "a+b");
  m_contentFile = mfopen((m_path + m_name + ".con").c_str(), "a+b");
  if (m_indexFile == nullptr || m_contentFile == nullptr) {
    CloseFile();
    QDXC_RUNTIME_ERROR("can not open CFlow file");
  }
  // Without resume, InitFile runs with m_count 0: GetOffset(0) is 0, so both files are emptied and
  // the phase is rewritten.
  if (!resume) {
    if (!InitFile()) {
      CloseFile();
      QDXC_RUNTIME_ERROR("can not init CFlow file");
    }
    return;
  }
  ResumeFile();
}

// Finds the phase and the records of existing files; a pair that does not
// fit together stops rather than guessing.
void CFileFlow::ResumeFile() {
  struct stat status;
  if (fstat(fileno(m_contentFile), &status) != 0) {
    QDXC_RUNTIME_ERROR("Problem getting file information");
  }
  m_contentEnd = status.st_size;
  unsigned char phase[kPhaseSize];
  // An index file without a 2-byte phase starts a fresh flow with phase 0, and InitFile then cuts
  // the content file to empty as well.
  if (fseeko(m_indexFile, 0, SEEK_SET) != 0 ||
      fread(phase, 1, kPhaseSize, m_indexFile) != kPhaseSize) {
    m_phase = 0;
    if (!InitFile()) {
      CloseFile();
      QDXC_RUNTIME_ERROR("can not init CFlow file");
    }
    return;
  }
  m_phase = static_cast<unsigned short>(GetBigEndian(phase, kPhaseSize));
  unsigned char entry[kEntrySize];
  // Each full 16-byte entry stands for 100 records, and its first 8 bytes hold the offset; a
  // partial trailing entry is ignored.
  while (fread(entry, 1, kEntrySize, m_indexFile) == kEntrySize) {
    m_positions.push_back(static_cast<off_t>(GetBigEndian(entry, 8)));
    m_count += kBlockSize;
  }
  // The scan counts the records behind the last indexed offset.
  off_t position = m_positions.back();
  int scanned = 0;
  uint32_t length = 0;
  for (;;) {
    if (fseeko(m_contentFile, position, SEEK_SET) != 0) {
      QDXC_RUNTIME_ERROR("fsetpos failed");
    }
    if (!ReadLength(m_contentFile, position, length)) {
      break;
    }
    // The body is skipped without being read; the check below catches a body cut short by the end
    // of the file.
    position += kLengthSize + static_cast<off_t>(length);
    ++scanned;
  }
  // For 250 records there are 2 entries (200 records) and 50 scanned records. A record cut short
  // makes position overshoot the file size, and a partial length field leaves it short of it.
  // Reaching 100 scanned records means an index entry is missing.
  if (position != m_contentEnd || scanned >= kBlockSize) {
    QDXC_RUNTIME_ERROR("size!=m_nContentSize || i>=BLOCK_SIZE");
  }
  m_count += scanned;
}

int CFileFlow::Append(const void* data, int length) {
  if (length < 0) {
    return -1;
  }
  CLockGuard<CMutex> guard(m_lock);
  unsigned char field[kLengthSize];
  PutBigEndian(field, static_cast<uint32_t>(length), kLengthSize);
  // Append mode writes at the end; the seek separates an earlier read.
  fseeko(m_contentFile, 0, SEEK_END);
  if (!WriteAll(m_contentFile, field, kLengthSize)) {
    QDXC_RUNTIME_ERROR("Can not write content file for CFlow");  // length
  }
  // The flush after each record makes it durable before its index is returned.
  if (!WriteAll(m_contentFile, data, static_cast<size_t>(length)) || fflush(m_contentFile) != 0) {
    QDXC_RUNTIME_ERROR("Can not write content file for CFlow");  // record
  }
  ++m_count;
  m_contentEnd += kLengthSize + length;
  // After the 100th record (index 99), m_count is 100, and the entry stores where record 100 will
  // start; this becomes m_positions[1].
  if (m_count % kBlockSize == 0) {
    m_positions.push_back(m_contentEnd);
    // Zero-initialised, so the reserved bytes 8 to 15 of the entry are zero.
    unsigned char entry[kEntrySize] = {};
    PutBigEndian(entry, static_cast<uint64_t>(m_contentEnd), 8);
    fseeko(m_indexFile, 0, SEEK_END);
    if (!WriteAll(m_indexFile, entry, kEntrySize) || fflush(m_indexFile) != 0) {
      QDXC_RUNTIME_ERROR("Can not write id file for CFlow");
    }
  }
  return m_count - 1;
}

off_t CFileFlow::GetOffset(int index) {
  // Appends do not move records already written, so the cached offset stays valid across them.
  if (m_lastRead >= 0 && index == m_lastRead + 1) {
    return m_afterLastRead;
  }
  // The entry for index / 100 is used, and then index % 100 records are stepped over. For index
  // 257, the walk starts at m_positions[2] (record 200) and reads 57 length fields. Index m_count
  // is also valid here: Append pushed the entry for the case where m_count is a multiple of 100.
  off_t offset = m_positions[static_cast<size_t>(index / kBlockSize)];
  for (int i = 0; i < index % kBlockSize; ++i) {
    uint32_t length = 0;
    if (!ReadLength(m_contentFile, offset, length)) {
      QDXC_RUNTIME_ERROR("Can not read content file for CFlow");  // stepping
    }
    offset += kLengthSize + static_cast<off_t>(length);
  }
  return offset;
}

int CFileFlow::Get(int index, void* buffer, int size) {
  CLockGuard<CMutex> guard(m_lock);
  if (index < 0 || index >= m_count) {
    return -1;
  }
  off_t offset = GetOffset(index);
  uint32_t length = 0;
  if (!ReadLength(m_contentFile, offset, length)) {
    QDXC_RUNTIME_ERROR("Can not read content file for CFlow");  // length field
  }
  // A buffer too small for the record stops the process rather than cutting the record.
  if (size < 0 || length > static_cast<uint32_t>(size)) {
    QDXC_RUNTIME_ERROR("Insufficient buffer length while reading CFlow");
  }
  if (length > 0 && fread(buffer, 1, length, m_contentFile) != length) {
    QDXC_RUNTIME_ERROR("Can not read content file for CFlow");  // record
  }
  // Remembered so that reading index + 1 next needs no stepping.
  m_lastRead = index;
  m_afterLastRead = offset + kLengthSize + static_cast<off_t>(length);
  return static_cast<int>(length);
}

bool CFileFlow::Truncate(int count) {
  if (count < 0) {
    return false;
  }
  if (count >= m_count) {
    return true;
  }
  m_count = count;
  return InitFile();
}

bool CFileFlow::InitFile() {
  size_t blocks = static_cast<size_t>(m_count / kBlockSize);
  // GetOffset runs while m_positions still holds the entry it needs. Truncating 250 records to 130
  // gives blocks = 1, puts the end at m_positions[1] plus 30 records, and leaves 2 entries. The
  // read cache is dropped afterwards because it may point past the cut.
  m_contentEnd = GetOffset(m_count);
  m_positions.resize(blocks + 1, 0);
  ForgetLastRead();
  // The index is cut to the full entries below m_count.
  if (!CutFile(m_indexFile, static_cast<off_t>(kEntrySize * blocks)) ||
      !CutFile(m_contentFile, m_contentEnd)) {
    return false;
  }
  // In append mode the phase lands at the end: alone in an empty index
  // file, or over the last reserved bytes of the last entry.
  unsigned char phase[kPhaseSize];
  PutBigEndian(phase, m_phase, kPhaseSize);
  if (fseeko(m_indexFile, 0, SEEK_SET) != 0 || !WriteAll(m_indexFile, phase, kPhaseSize)) {
    return false;
  }
  return fflush(m_indexFile) == 0;
}

void CFileFlow::SetCommPhaseNo(unsigned short phase) {
  // Setting the same phase again leaves the files and their records untouched.
  if (phase == m_phase) {
    return;
  }
  if (m_phase >= CDate::DateToLong("20000101")) {
    Flow_Backup();
  }
  m_phase = phase;
  // With m_count 0, InitFile empties both files and writes the new phase.
  m_count = 0;
  if (!InitFile()) {
    QDXC_RUNTIME_ERROR("can not init CFlow file");
  }
}

void CFileFlow::Flow_Backup() {
  CloseFile();
  std::string date = CDate::LongToDate(m_phase);
  std::string target = m_path + date + "/";
  char directory[kMaxPathSize];
  // If the directory cannot be made (and does not already exist), the files go beside the flow
  // with the date and an underscore as a name prefix.
  if (!convertPath(directory, target.c_str()) || (mkdir(directory, 0775) != 0 && errno != EEXIST)) {
    target = m_path + date + "_";
  }
  // Nothing is ever overwritten, and the content goes back when the index
  // cannot follow, so a failed move leaves the pair where it was.
  std::string contentFrom = m_path + m_name + ".con";
  std::string contentTo = target + m_name + ".con";
  // The content file moves first; if it fails, nothing has moved.
  if (!MoveFile(contentFrom, contentTo)) {
    StopBackup(contentFrom, contentTo);
  }
  std::string indexFrom = m_path + m_name + ".id";
  std::string indexTo = target + m_name + ".id";
  if (!MoveFile(indexFrom, indexTo)) {
    // errno is saved because moving the content back may overwrite it, and the stop message must
    // report the index failure.
    int error = errno;
    MoveFile(contentTo, contentFrom);
    errno = error;
    StopBackup(indexFrom, indexTo);
  }
  std::string name = m_name;  // OpenFile assigns to m_name and m_path
  std::string path = m_path;
  // The reopened files are empty; SetCommPhaseNo writes the new phase into them afterwards.
  OpenFile(name.c_str(), path.c_str(), false);
}
