// The shared library exports the callback interface's default bodies, its
// virtual table and its type information, all as weak symbols, so that an
// application's copies and the library's are one.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Demangled name -> symbol type letter, of the library's defined dynamic
// symbols.
std::map<std::string, char> DynamicSymbols(const std::string& library) {
  const std::string command = "nm -D --defined-only -C '" + library + "'";
  std::map<std::string, char> symbols;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return symbols;
  char line[2048];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // "<address> <type> <name>"
    const size_t first = text.find(' ');
    if (first == std::string::npos || first + 3 > text.size()) continue;
    symbols[text.substr(first + 3)] = text[first + 1];
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return symbols;
}

TEST(CallbackExportTest, DefaultsTableAndTypeInformationAreWeakExports) {
  const auto symbols = DynamicSymbols(std::string(QDXC_BINARY_DIR) + "/libvorelqdxcuserapi.so");
  int bodies = 0;
  for (const auto& [name, type] : symbols) {
    if (name.rfind("CVorelQdxcUserSpi::", 0) != 0) continue;
    EXPECT_EQ(type, 'W') << name;
    ++bodies;
  }
  EXPECT_EQ(bodies, 485);
  for (const char* name : {"vtable for CVorelQdxcUserSpi", "typeinfo for CVorelQdxcUserSpi",
                           "typeinfo name for CVorelQdxcUserSpi"}) {
    const auto found = symbols.find(name);
    ASSERT_NE(found, symbols.end()) << name;
    EXPECT_EQ(found->second, 'V') << name;
  }
  for (const char* name :
       {"CVorelQdxcUserSpi::OnFrontConnected()", "CVorelQdxcUserSpi::OnRtnOrder(kvq_vemi::CVorelQdxcOrderField*)",
        "CVorelQdxcUserSpi::OnRspError(kvq_vemi::CVorelQdxcRspInfoField*, int, bool)"}) {
    EXPECT_EQ(symbols.count(name), 1u) << name;
  }
}

}  // namespace
