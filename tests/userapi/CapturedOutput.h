// Captures what the process writes to one of its descriptors (standard
// output or standard error) while the object lives, for tests that check
// the library's exact lines without a child process (threads and fork do
// not mix under ThreadSanitizer).
#ifndef QDXC_TESTS_USERAPI_CAPTUREDOUTPUT_H
#define QDXC_TESTS_USERAPI_CAPTUREDOUTPUT_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

class CCapturedOutput {
 public:
  explicit CCapturedOutput(int fd) : m_fd(fd) {
    fflush(nullptr);
    m_file = tmpfile();
    m_saved = dup(fd);
    dup2(fileno(m_file), fd);
  }
  ~CCapturedOutput() {
    Restore();
    if (m_file != nullptr) fclose(m_file);
  }
  CCapturedOutput(const CCapturedOutput&) = delete;
  CCapturedOutput& operator=(const CCapturedOutput&) = delete;

  // Ends the capture and returns what was written.
  std::string Take() {
    Restore();
    std::string text;
    if (m_file != nullptr) {
      rewind(m_file);
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, m_file)) > 0) text.append(buffer, n);
      fclose(m_file);
      m_file = nullptr;
    }
    return text;
  }

 private:
  void Restore() {
    if (m_saved >= 0) {
      fflush(nullptr);
      dup2(m_saved, m_fd);
      close(m_saved);
      m_saved = -1;
    }
  }
  int m_fd;
  FILE* m_file = nullptr;
  int m_saved = -1;
};

#endif
