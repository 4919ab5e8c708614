/*
 * Mirrors an in-memory phase and count in a six-byte file. OpenFile builds the name, opens the
 * file for update or creates it, and then either restores the header or writes a fresh one. Every
 * mutator changes the members first and then calls Rewrite, which rewrites the header at offset 0
 * and flushes. So the memory state is the one callers see, even while the file lags behind after a
 * failed write.
 */
#include "datastruct/CounterFlow.h"

#include "utility/Path.h"
#include "utility/Stop.h"

namespace {

// 2 bytes of phase followed by 4 bytes of count.
const int kHeaderSize = 6;

}  // namespace

CCounterFlow::CCounterFlow(const char* name, const char* path, bool resume)
    : m_file(nullptr), m_count(0), m_phase(0), m_failureReported(false) {
  OpenFile(name, path, resume);
}

CCounterFlow::CCounterFlow(int id, const char* path, bool resume)
    : CCounterFlow(FlowNameOfId(id).c_str(), path, resume) {}

CCounterFlow::~CCounterFlow() { CloseFile(); }

void CCounterFlow::OpenFile(const char* name, const char* path, bool resume) {
  m_count = 0;
  // A file that is already open is closed first, so OpenFile can be called again on the same
  // object.
  CloseFile();
  m_fileName = std::string(path != nullptr ? path : "") + (name != nullptr ? name : "") + ".con";
  // "r+b" keeps the existing header for resume; "w+b", which truncates, is tried only when the
  // file cannot be opened for update, such as when it does not exist.
  m_file = mfopen(m_fileName.c_str(), "r+b");
  if (m_file == nullptr) {
    m_file = mfopen(m_fileName.c_str(), "w+b");
  }
  if (m_file == nullptr) {
    QDXC_RUNTIME_ERROR("can not open CFlow file");
  }
  fseek(m_file, 0, SEEK_SET);
  // A file shorter than six bytes, such as one just created, fails ReadHeader and is reset even
  // when resume is asked.
  if (resume && ReadHeader()) {
    return;
  }
  m_phase = 0;
  m_count = 0;
  if (!WriteFile()) {
    CloseFile();
    QDXC_RUNTIME_ERROR("can not init CFlow file");
  }
}

bool CCounterFlow::ReadHeader() {
  unsigned char header[kHeaderSize];
  if (fread(header, 1, kHeaderSize, m_file) != kHeaderSize) {
    return false;
  }
  // Bytes 00 01 00 00 01 02 give phase 1 and count 258.
  m_phase = static_cast<unsigned short>(header[0] << 8 | header[1]);
  // The bytes are shifted as unsigned values, so a leading byte of 0x80 or more does not shift
  // into the int sign bit.
  m_count = static_cast<int>(static_cast<unsigned int>(header[2]) << 24 |
                             static_cast<unsigned int>(header[3]) << 16 |
                             static_cast<unsigned int>(header[4]) << 8 | header[5]);
  return true;
}

void CCounterFlow::CloseFile() {
  if (m_file != nullptr) {
    fclose(m_file);
    m_file = nullptr;
  }
}

int CCounterFlow::Get(int, void*, int) {
  QDXC_RUNTIME_ERROR("Can't use this function - CCounterFlow::Get\n");
}

void CCounterFlow::SetCommPhaseNo(unsigned short phase) {
  // Setting the same phase leaves both the count and the file untouched.
  if (phase == m_phase) {
    return;
  }
  m_phase = phase;
  m_count = 0;
  // The result is dropped: the new phase holds in memory whether or not the file was written.
  Rewrite();
}

bool CCounterFlow::Truncate(int count) {
  if (count < 0) {
    return false;
  }
  // The count changes even when the write fails; the result reports only the file.
  m_count = count;
  return Rewrite();
}

int CCounterFlow::Append(const void*, int) {
  // Unsigned step: the count wraps instead of overflowing.
  m_count = static_cast<int>(static_cast<unsigned int>(m_count) + 1);
  Rewrite();
  // The index counted: from count 0, the first Append returns 0 and leaves the count at 1.
  return m_count - 1;
}

bool CCounterFlow::WriteFile() {
  unsigned int count = static_cast<unsigned int>(m_count);
  unsigned char header[kHeaderSize] = {
      static_cast<unsigned char>(m_phase >> 8), static_cast<unsigned char>(m_phase),
      static_cast<unsigned char>(count >> 24),  static_cast<unsigned char>(count >> 16),
      static_cast<unsigned char>(count >> 8),   static_cast<unsigned char>(count),
  };
  // A flush that fails loses the header as surely as a failed write.
  return fseek(m_file, 0, SEEK_SET) == 0 && fwrite(header, 1, 2, m_file) == 2 &&
         fwrite(header + 2, 1, 4, m_file) == 4 && fflush(m_file) == 0;
}

bool CCounterFlow::Rewrite() {
  if (WriteFile()) {
    m_failureReported = false;
    return true;
  }
  if (!m_failureReported) {
    // Prints the file name with the text of the current errno.
    perror(m_fileName.c_str());
    m_failureReported = true;
  }
  // Drop what stdio still holds so the next rewrite starts clean.
  clearerr(m_file);
  return false;
}
