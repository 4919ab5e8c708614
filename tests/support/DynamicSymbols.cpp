/*
 * Runs nm on a shared library through a shell pipe and maps the demangled name of each defined
 * dynamic symbol to its type letter; an nm failure counts as a test failure.
 * ExpectWeakCallbackExports then checks the letters of one class's member bodies and of its
 * virtual table and type information.
 */
#include "support/DynamicSymbols.h"

#include <gtest/gtest.h>

#include <cstdio>

std::map<std::string, char> DynamicSymbols(const std::string& library) {
  const std::string command = "nm -D --defined-only -C '" + library + "'";
  std::map<std::string, char> symbols;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return symbols;
  }
  char line[2048];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // "<address> <type> <name>"
    const size_t first = text.find(' ');
    // For a line such as "00001130 W A::f()", first is 8, the type letter is at 9 and the name
    // starts at 11; a name listed twice keeps its last type.
    if (first == std::string::npos || first + 3 > text.size()) continue;
    symbols[text.substr(first + 3)] = text[first + 1];
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return symbols;
}

void ExpectWeakCallbackExports(const std::map<std::string, char>& symbols,
                               const std::string& className, int bodies) {
  int found = 0;
  for (const auto& [name, type] : symbols) {
    if (name.rfind(className + "::", 0) != 0) continue;
    EXPECT_EQ(type, 'W') << name;
    ++found;
  }
  EXPECT_EQ(found, bodies) << className;
  for (const char* prefix : {"vtable for ", "typeinfo for ", "typeinfo name for "}) {
    const std::string name = prefix + className;
    const auto symbol = symbols.find(name);
    ASSERT_NE(symbol, symbols.end()) << name;
    EXPECT_EQ(symbol->second, 'V') << name;
  }
}
