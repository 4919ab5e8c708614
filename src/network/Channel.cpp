/*
 * Holds the connected flag, the descriptor and the optional log stream shared by all channel
 * kinds. Read and Write go through Transfer, which calls the subclass's implementation and writes
 * a log record of the outcome. Disconnect and CheckConnection store the implementation's answer as
 * the new connected flag, and once it is false they and Transfer stop calling the implementation.
 */
#include "network/Channel.h"

#include <cstring>

#include "network/ChannelLog.h"

CChannel::CChannel(TChannelType type, int descriptor)
    : m_type(type), m_connected(true), m_descriptor(descriptor), m_log(nullptr) {}

CChannel::~CChannel() = default;

const char* CChannel::GetRemoteName() { return ""; }

const char* CChannel::GetRemoteCommonName() { return nullptr; }

int CChannel::GetSelectId() { return m_descriptor; }

bool CChannel::HasBufferedInput() { return false; }

int CChannel::Read(int size, char* buffer) {
  return Transfer(&CChannel::ReadImp, size, buffer, CLT_READ, CLT_READ_FAILED,
                  CLT_READ_DISCONNECTED);
}

int CChannel::Write(int length, char* data) {
  return Transfer(&CChannel::WriteImp, length, data, CLT_WRITE, CLT_WRITE_FAILED,
                  CLT_WRITE_DISCONNECTED);
}

int CChannel::Transfer(int (CChannel::*transfer)(int, char*), int size, char* bytes,
                       unsigned short doneType, unsigned short failedType,
                       unsigned short disconnectedType) {
  // Once disconnected, the implementation is not called; the log gets a disconnected record and
  // the caller gets -1.
  if (!m_connected) {
    WriteLog(disconnectedType, 0, nullptr);
    return -1;
  }
  int result = (this->*transfer)(size, bytes);
  if (result < 0) {
    WriteLog(failedType, 0, nullptr);
  } else {
    // A successful transfer logs the moved bytes themselves, with the count as the record length;
    // a 0 result logs an empty record.
    WriteLog(doneType, static_cast<unsigned short>(result), bytes);
  }
  return result;
}

bool CChannel::Disconnect() {
  if (!m_connected) {
    return false;
  }
  bool connected = DisconnectImp();
  // The flag is stored before the record is written, so a concurrent Read or Write sees the close
  // as soon as possible.
  m_connected = connected;
  WriteLog(CLT_DISCONNECT, 0, nullptr);
  return connected;
}

bool CChannel::Available() { return m_connected && AvailableImp(); }

bool CChannel::CheckConnection() {
  if (!m_connected) {
    return false;
  }
  bool connected = CheckConnectionImp();
  m_connected = connected;
  return connected;
}

void CChannel::SetLogFile(FILE* log) {
  m_log = log;
  if (log != nullptr) {
    const char* name = GetRemoteName();
    // The length includes the terminating zero; an empty remote name gives a record of length 1.
    WriteLog(CLT_ATTACH, static_cast<unsigned short>(strlen(name) + 1), name);
  }
}

void CChannel::WriteLog(unsigned short type, unsigned short length, const char* data) {
  // The pointer is read once, so the check and the write use the same stream.
  FILE* log = m_log;
  if (log != nullptr) {
    WriteChannelLogRecord(log, m_descriptor, type, length, data);
  }
}
