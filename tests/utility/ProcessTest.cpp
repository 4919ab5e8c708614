/*
 * Checks address matching under a mask in both its text and numeric forms, getNameByPid against
 * the kernel's name for this process, and isRecovery's rule that the flag must be the last
 * argument.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "utility/IpAddressMatch.h"
#include "utility/Process.h"

namespace {

TEST(ProcessTest, IpAddressesUnderMasks) {
  struct Case {
    const char* address;
    const char* other;
    const char* mask;
    bool match;
  };
  // Texts that are not dotted addresses, such as this 32-character string, match only when they
  // are identical, even under the mask 0.0.0.0. Under that mask any two dotted addresses match. A
  // null address or a null mask gives false.
  const char* whole = "0123456789abcdef0123456789abcdef";
  const Case cases[] = {
      {"192.168.1.10", "192.168.7.20", "255.255.0.0", true},
      {"192.168.1.10", "192.168.7.20", "255.255.255.0", false},
      {"10.0.0.1", "10.0.0.1", "255.255.255.255", true},
      {"10.0.0.1", "11.0.0.1", "0.0.0.0", true},
      {whole, whole, "0.0.0.0", true},
      {whole, "0123456789abcdef0123456789abcdeX", "0.0.0.0", false},
      {"1.2.3.4", whole, "0.0.0.0", false},
      {nullptr, "1.2.3.4", "0.0.0.0", false},
      {"1.2.3.4", "1.2.3.4", nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckIpAddressMatch(c.address, c.other, c.mask), c.match)
        << (c.address ? c.address : "null") << " " << (c.mask ? c.mask : "null");
  }
  // 0x0A0B0C0D and 0x0A0BFFFF both mask to 0x0A0B0000 under 0xFFFF0000. Under 0xFFFFFF00 they give
  // 0x0A0B0C00 and 0x0A0BFF00, which differ.
  EXPECT_TRUE(CheckIpAddressMatch(0x0A0B0C0DUL, 0x0A0BFFFFUL, 0xFFFF0000UL));
  EXPECT_FALSE(CheckIpAddressMatch(0x0A0B0C0DUL, 0x0A0BFFFFUL, 0xFFFFFF00UL));
}

TEST(ProcessTest, NameByPid) {
  // /proc/self/comm holds the kernel's name for this process, and getNameByPid must give the same
  // text. Pid -1 returns 0.
  std::ifstream comm("/proc/self/comm");
  std::string expected;
  std::getline(comm, expected);
  char name[50] = {0};
  EXPECT_EQ(getNameByPid(getpid(), name), 1);
  EXPECT_EQ(std::string(name), expected);
  EXPECT_EQ(getNameByPid(-1, name), 0);
}

TEST(ProcessTest, RecoveryFlagIsTheLastArgument) {
  struct Case {
    std::vector<const char*> args;
    bool recovery;
  };
  // Only the exact lowercase "recovery" as the last argument counts, even when it is argv[0]. An
  // empty argument list gives false.
  const Case cases[] = {
      {{"prog", "recovery"}, true},  {{"prog", "recovery1"}, false},
      {{"prog", "Recovery"}, false}, {{"prog", "recovery", "x"}, false},
      {{"recovery"}, true},          {{}, false},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv;
    for (const char* a : c.args) {
      argv.push_back(const_cast<char*>(a));
    }
    EXPECT_EQ(isRecovery(static_cast<int>(argv.size()), argv.data()), c.recovery) << argv.size();
  }
}

}  // namespace
