// A fresh directory under the system's temporary directory, removed with
// everything in it when the object ends.
#ifndef QDXC_TESTS_SUPPORT_TEMPDIRECTORY_H
#define QDXC_TESTS_SUPPORT_TEMPDIRECTORY_H

#include <string>

class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  // Empty when the directory could not be made.
  const std::string& path() const { return m_path; }
  // The path of name inside the directory.
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

#endif
