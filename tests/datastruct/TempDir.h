// A fresh directory for one test's files, removed with everything in it
// when the test ends.
#ifndef QDXC_TESTS_DATASTRUCT_TEMPDIR_H
#define QDXC_TESTS_DATASTRUCT_TEMPDIR_H

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/TempDirectory.h"

class TempDir : public TempDirectory {
 public:
  TempDir() : m_prefix(path().empty() ? std::string() : File("")) {
    if (path().empty()) {
      ADD_FAILURE() << "mkdtemp failed";
    }
  }

  // The directory with a trailing slash: a path prefix naming it.
  const std::string& Path() const { return m_prefix; }

 private:
  std::string m_prefix;
};

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

#endif
