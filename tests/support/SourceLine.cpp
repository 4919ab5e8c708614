/*
 * Finds a needle's line in a project source file under QDXC_SOURCE_DIR and builds from it the text
 * a stop prints.
 */
#include "support/SourceLine.h"

#include <gtest/gtest.h>

#include <fstream>

int SourceLineOf(const std::string& relativePath, const std::string& needle) {
  std::ifstream in(std::string(QDXC_SOURCE_DIR) + "/" + relativePath);
  EXPECT_TRUE(in.good()) << "cannot read " << relativePath;
  std::string line;
  int number = 0;
  int found = -1;
  int matches = 0;
  // The whole file is scanned so a second match is counted; found holds the last match but is
  // returned only when there was exactly one.
  while (std::getline(in, line)) {
    ++number;
    if (line.find(needle) != std::string::npos) {
      found = number;
      ++matches;
    }
  }
  EXPECT_EQ(matches, 1) << "'" << needle << "' in " << relativePath;
  return matches == 1 ? found : -1;
}

std::string StopText(const std::string& kind, const std::string& message,
                     const std::string& relativePath, const std::string& needle) {
  // When the needle is not unique the text carries line -1.
  return kind + ":" + message + " in line " + std::to_string(SourceLineOf(relativePath, needle)) +
         " of file " + relativePath + "\n";
}
