// The byte channel under every session (TCP stream, TLS stream or
// peer-to-peer UDP association), with an optional binary channel log of
// every read, write and disconnect.
#ifndef QDXC_NETWORK_CHANNEL_H
#define QDXC_NETWORK_CHANNEL_H

#include <atomic>
#include <cstdio>

enum TChannelType {
  CT_STREAM = 0,   // TCP and TLS
  CT_PTOPUDP = 2,  // peer-to-peer UDP
};

// Record types of the channel log.
enum TChannelLogType : unsigned short {
  CLT_ATTACH = 0,
  CLT_READ = 1,
  CLT_WRITE = 2,
  CLT_READ_FAILED = 3,
  CLT_WRITE_FAILED = 4,
  CLT_DISCONNECT = 5,
  CLT_READ_DISCONNECTED = 6,
  CLT_WRITE_DISCONNECTED = 7,
};

class CChannel {
 public:
  CChannel(TChannelType type, int descriptor);
  virtual ~CChannel();
  CChannel(const CChannel&) = delete;
  CChannel& operator=(const CChannel&) = delete;

  // The peer's address text; empty when unknown.
  virtual const char* GetRemoteName();
  // The peer certificate's common name, or null.
  virtual const char* GetRemoteCommonName();
  virtual int GetSelectId();

  // Read, Write: a positive count of bytes moved, 0 when nothing can be moved
  // now, negative for an error or a closed peer (-1 once disconnected).
  int Read(int size, char* buffer);
  int Write(int length, char* data);
  // Closes the channel once; returns the new connected flag (false).
  bool Disconnect();
  bool Available();
  bool CheckConnection();

  // Attaches (or with null detaches) a log stream, which the caller owns;
  // attaching writes a record carrying the remote name.
  void SetLogFile(FILE* log);
  // Appends one record to the attached log, if any.
  void WriteLog(unsigned short type, unsigned short length, const char* data);

  TChannelType GetChannelType() const { return m_type; }
  bool IsConnected() const { return m_connected; }

 protected:
  virtual int ReadImp(int size, char* buffer) = 0;
  virtual int WriteImp(int length, char* data) = 0;
  virtual bool AvailableImp() = 0;
  virtual bool DisconnectImp() = 0;
  virtual bool CheckConnectionImp() = 0;

 public:
  // True while the channel holds received bytes that no readiness of its
  // descriptor will announce (decrypted TLS data); they are to be read now.
  virtual bool HasBufferedInput();

 protected:
  int GetDescriptor() const { return m_descriptor; }

 private:
  // Read or Write through the given implementation, logging the outcome.
  int Transfer(int (CChannel::*transfer)(int, char*), int size, char* bytes,
               unsigned short doneType, unsigned short failedType, unsigned short disconnectedType);

  TChannelType m_type;
  // Written by the disconnecting thread, read by readers and writers.
  std::atomic<bool> m_connected;
  int m_descriptor;
  std::atomic<FILE*> m_log;
};

#endif
