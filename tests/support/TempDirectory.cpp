/*
 * Makes a uniquely named directory on construction and deletes its whole tree on destruction.
 */
#include "support/TempDirectory.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

TempDirectory::TempDirectory() {
  // An unset or empty TMPDIR falls back to /tmp.
  const char* base = getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/qdxc-test-XXXXXX";
  // mkdtemp fills in the XXXXXX in place; on failure m_path stays empty.
  if (mkdtemp(pattern.data()) != nullptr) {
    m_path = pattern;
  }
}

TempDirectory::~TempDirectory() {
  if (!m_path.empty()) {
    std::error_code ignored;
    // Removal errors are ignored, so the destructor never throws.
    std::filesystem::remove_all(m_path, ignored);
  }
}
