// The collection on this machine, through the system itself.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "FakeCollectSystem.h"
#include "vorelqdxc/VorelQdxcSystemInfo.h"

namespace {

TEST(ThisMachineTest, TextIsWrittenWithinItsBuffer) {
  // Exactly the documented size; AddressSanitizer sees any byte beyond it.
  std::unique_ptr<char[]> buffer(new char[256]);
  int length = -7;
  int result = KVQ_GetRealSystemInfo(buffer.get(), length);
  std::string text(buffer.get());
  ASSERT_EQ(length, static_cast<int>(text.size()));
  ASSERT_LT(text.size(), 256u);
  std::vector<std::string> items = SplitItems(text);
  ASSERT_EQ(items.size(), 11u) << text;
  EXPECT_EQ(items[0], "2");
  EXPECT_TRUE(std::regex_match(items[1], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
      << items[1];
  bool complete = true;
  for (size_t required : {1, 2, 4, 6, 7, 8, 9, 10}) {
    complete = complete && !items[required].empty();
  }
  // This machine has no disk device and no dmidecode tables.
  EXPECT_EQ(result, complete ? 0 : -1) << text;
}

TEST(ThisMachineTest, RecordsAreWrittenWithinTheirBuffers) {
  for (auto make : {KVQ_GetSystemInfoUnAesEncode, KVQ_GetSystemInfo}) {
    std::unique_ptr<char[]> buffer(new char[264]);
    int length = -7;
    int result = make(buffer.get(), length);
    EXPECT_EQ(length, 264);
    EXPECT_TRUE(result == 0 || result == -1);
    if (make == KVQ_GetSystemInfoUnAesEncode) {
      EXPECT_EQ(buffer[0], 1);
      EXPECT_EQ(buffer[1], result == 0 ? '0' : '3');
    }
  }
}

}  // namespace
