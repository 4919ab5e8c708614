// The defined dynamic symbols of a shared library, as nm lists them.
#ifndef QDXC_TESTS_SUPPORT_DYNAMICSYMBOLS_H
#define QDXC_TESTS_SUPPORT_DYNAMICSYMBOLS_H

#include <map>
#include <string>

// Demangled name -> symbol type letter; a failure of nm is a test failure.
std::map<std::string, char> DynamicSymbols(const std::string& library);

// A callback class whose default bodies are inline: every body named
// "<className>::" is a weak export ('W'), there are bodies of them, and its
// virtual table and type information are weak exported data ('V').
void ExpectWeakCallbackExports(const std::map<std::string, char>& symbols,
                               const std::string& className, int bodies);

// The library this build makes.
inline std::string BuiltSharedLibrary() {
  return std::string(QDXC_BINARY_DIR) + "/libvorelqdxcuserapi.so";
}

#endif
