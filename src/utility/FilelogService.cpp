/*
 * Writes probes as timestamped lines to a file opened for appending. For a probe with a null name,
 * it instead moves the log file into a subdirectory named by the value and reopens a fresh file at
 * the original path. CreateInstance takes the program name from argv[0] and the id from argv[1].
 * Every line is flushed at once, and CR and LF in names and values are escaped so each probe stays
 * on one line.
 */
#include "utility/FilelogService.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "utility/Path.h"
#include "utility/WallClock.h"

namespace {

// The text with CR and LF written as \r and \n, so a probe stays one line.
std::string OneLine(const char* text) {
  std::string line;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\r') {
      line += "\\r";
    } else if (*p == '\n') {
      line += "\\n";
    } else {
      line += *p;
    }
  }
  return line;
}

// A directory name that stays inside the log file's directory.
bool IsOnePathComponent(const char* name) {
  return name[0] != '\0' && strchr(name, '/') == nullptr && strcmp(name, ".") != 0 &&
         strcmp(name, "..") != 0;
}

}  // namespace

std::string CFilelogService::ProgramNameOf(const char* argv0) {
  if (argv0 == nullptr) {
    return "";
  }
  const char* slash = strrchr(argv0, '/');
  const char* start = slash != nullptr ? slash + 1 : argv0;
  // Example: "bin/..tool.v2" gives "tool", because the directory part, the leading dots and
  // everything from the first remaining dot are dropped.
  while (*start == '.') {
    ++start;
  }
  return std::string(start, strcspn(start, "."));
}

CFilelogService* CFilelogService::CreateInstance(int argc, char** argv, const char* path) {
  if (path == nullptr || path[0] == '\0') {
    return nullptr;
  }
  int programId = argc >= 2 ? atoi(argv[1]) : 0;
  std::string name = ProgramNameOf(argc >= 1 ? argv[0] : nullptr);
  return new CFilelogService(name.c_str(), programId, path);
}

CFilelogService::CFilelogService(const char* programName, int programId, const char* path)
    : CProbeLogger(programName, programId), m_stream(nullptr), m_processId(getpid()) {
  m_stream = mfopen(path, "a+t");
  char converted[kMaxPathSize];
  convertPath(converted, path);
  m_path = converted;
  if (gethostname(m_hostName, sizeof m_hostName) != 0) {
    m_hostName[0] = '\0';
  }
  // gethostname may leave a cut name unterminated, so the last byte is forced to null.
  m_hostName[sizeof m_hostName - 1] = '\0';
}

CFilelogService::~CFilelogService() {
  if (m_stream != nullptr) {
    fclose(m_stream);
  }
}

void CFilelogService::SendProbeMessageImpl(const char* program, int programId, const char* name,
                                           const char* value) {
  if (m_stream == nullptr) {
    return;
  }
  if (name != nullptr) {
    AppendLine(program, programId, name, value);
  } else {
    MoveFile(value);
  }
}

void CFilelogService::AppendLine(const char* program, int programId, const char* name,
                                 const char* value) {
  struct timeval now;
  g_wallClock(&now);
  // The stamp is local time from g_wallClock and carries no year.
  time_t seconds = now.tv_sec;
  struct tm local;
  localtime_r(&seconds, &local);
  char stamp[64];
  strftime(stamp, sizeof stamp, "%b %d %H:%M:%S", &local);
  fprintf(m_stream, "%s %s %s %d[%d]: %s %s\n", stamp, m_hostName, program, programId,
          m_processId, OneLine(name).c_str(), OneLine(value != nullptr ? value : "").c_str());
  fflush(m_stream);
}

void CFilelogService::MoveFile(const char* directoryName) {
  // Only a name inside the log's own directory: the value must not send the
  // file anywhere else.
  if (directoryName == nullptr || !IsOnePathComponent(directoryName)) {
    return;
  }
  fclose(m_stream);
  m_stream = nullptr;
  size_t slash = m_path.rfind('/');
  std::string directory = slash == std::string::npos ? "" : m_path.substr(0, slash + 1);
  std::string file = m_path.substr(directory.size());
  std::string target = directory + directoryName + "/";
  // When the directory can neither be made nor already exists, the file is instead renamed in the
  // same directory with the name and "_" as a prefix.
  if (mkdir((directory + directoryName).c_str(), 0775) != 0 && errno != EEXIST) {
    target = directory + directoryName + "_";
  }
  rename(m_path.c_str(), (target + file).c_str());
  // A failed reopen leaves m_stream null, after which SendProbeMessageImpl drops every probe.
  m_stream = mfopen(m_path.c_str(), "a+t");
}
