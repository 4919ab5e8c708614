// Finds where a text stands in a project source file, so tests can check the
// line numbers that the stops print without copying them.
#ifndef QDXC_TESTS_SUPPORT_SOURCELINE_H
#define QDXC_TESTS_SUPPORT_SOURCELINE_H

#include <string>

// The 1-based line of the only line of relativePath (from the project root)
// that contains needle; fails the calling test and returns -1 when there is
// not exactly one.
int SourceLineOf(const std::string& relativePath, const std::string& needle);

// The text that a stop prints from the line of relativePath holding needle:
// "<kind>:<message> in line <n> of file <relativePath>\n", kind being
// "DesignError" or "RuntimeError".
std::string StopText(const std::string& kind, const std::string& message,
                     const std::string& relativePath, const std::string& needle);

#endif
