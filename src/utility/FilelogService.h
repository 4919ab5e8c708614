// A probe logger that appends each probe as one line to a log file and, on a
// probe without a name, moves the file into a directory named by the value
// (for example a date) and starts a new one.
#ifndef QDXC_UTILITY_FILELOGSERVICE_H
#define QDXC_UTILITY_FILELOGSERVICE_H

#include <cstdio>
#include <string>

#include "utility/ProbeLogger.h"

class CFilelogService : public CProbeLogger {
 public:
  // Null for a null or empty path. Program id: argv[1] as a decimal number
  // when argc >= 2, else 0; program name: the first non-empty piece between
  // dots of argv[0]'s last path component. The file is opened for appending
  // and created when missing; a file that cannot be opened makes the
  // service silent.
  static CFilelogService* CreateInstance(int argc, char** argv, const char* path);
  ~CFilelogService() override;

  // A named probe appends "%s %s %s %d[%d]: %s %s\n" (local time as
  // "%b %d %H:%M:%S", host, program, program id, process id, name, value)
  // and flushes; CR and LF in the name and value are written as \r and \n.
  // A null name moves the file into the directory named by value.
  void SendProbeMessageImpl(const char* program, int programId, const char* name,
                            const char* value) override;

  // The name the program is known by, from argv[0].
  static std::string ProgramNameOf(const char* argv0);

 private:
  CFilelogService(const char* programName, int programId, const char* path);
  void AppendLine(const char* program, int programId, const char* name, const char* value);
  void MoveFile(const char* directoryName);

  FILE* m_stream;
  char m_hostName[100];
  std::string m_path;
  int m_processId;
};

#endif
