// The shared library exports the callback interface's default bodies, its
// virtual table and its type information, all as weak symbols, so that an
// application's copies and the library's are one.
#include <gtest/gtest.h>

#include <string>

#include "support/DynamicSymbols.h"

namespace {

TEST(CallbackExportTest, DefaultsTableAndTypeInformationAreWeakExports) {
  const auto symbols = DynamicSymbols(BuiltSharedLibrary());
  ExpectWeakCallbackExports(symbols, "CVorelQdxcUserSpi", 485);
  for (const char* name :
       {"CVorelQdxcUserSpi::OnFrontConnected()", "CVorelQdxcUserSpi::OnRtnOrder(kvq_vemi::CVorelQdxcOrderField*)",
        "CVorelQdxcUserSpi::OnRspError(kvq_vemi::CVorelQdxcRspInfoField*, int, bool)"}) {
    EXPECT_EQ(symbols.count(name), 1u) << name;
  }
}

}  // namespace
