// The MAC of an IPv6 connection's interface, in network namespaces of the
// test's own: the interface with exactly the local address, else the one
// whose address text sorts last, else zeros.
#include "userapi/EthernetMac.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/NetworkNamespace.h"
#include "support/VethPair.h"

namespace {

struct TLookup {
  const char* local;
  const char* mac;
};

// Runs the lookups in a thread that enters a new network namespace (with
// only loopback up when withLoopback, else nothing up) and prepares it.
void LookUpInNamespace(bool withLoopback, const std::vector<TLookup>& lookups,
                       const std::function<bool(std::string*)>& prepare) {
  bool entered = false;
  std::string error;
  std::vector<std::string> found;
  std::thread inside([&] {
    entered = withLoopback ? EnterPrivateNetworkNamespace() : unshare(CLONE_NEWNET) == 0;
    if (!entered || !prepare(&error)) return;
    const int socket6 = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    for (const TLookup& lookup : lookups) {
      sockaddr_in6 local{};
      local.sin6_family = AF_INET6;
      inet_pton(AF_INET6, lookup.local, &local.sin6_addr);
      char text[18] = "untouched";
      EXPECT_EQ(GetIPv6EthernetMAC(socket6, &local, text), 0) << lookup.local;
      found.push_back(text);
    }
    close(socket6);
  });
  inside.join();
  if (!entered) GTEST_SKIP() << "no private network namespace here";
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_EQ(found.size(), lookups.size());
  for (size_t i = 0; i < lookups.size(); ++i) {
    EXPECT_EQ(found[i], lookups[i].mac) << lookups[i].local;
  }
}

TEST(EthernetMacTest, IPv6ExactAddressElseTheGreatestAddressText) {
  LookUpInNamespace(
      true,
      {
          {"fd00::2", "02:AB:CD:EF:01:23"},
          {"fd00::10", "02:11:22:33:44:55"},
          {"::1", "00:00:00:00:00:00"},
          // Not an interface's: "fd00::2" sorts last as text (fd00::10 is
          // greater as a number).
          {"fd00::99", "02:AB:CD:EF:01:23"},
      },
      [](std::string* error) {
        return CreateBareVethPair({"qv0", {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, ""},
                                  {"qv1", {0x02, 0xAB, 0xCD, 0xEF, 0x01, 0x23}, ""}, error) &&
               AddIPv6Address("qv0", "fd00::1", error) && AddIPv6Address("qv0", "fd00::10", error) &&
               AddIPv6Address("qv1", "fd00::2", error);
      });
}

TEST(EthernetMacTest, IPv6WithoutAnyInterfaceAddressGivesZeros) {
  LookUpInNamespace(false, {{"fd00::2", "00:00:00:00:00:00"}}, [](std::string*) { return true; });
}

TEST(EthernetMacTest, IPv6WithoutAnAddressIsRefused) {
  char text[18] = "untouched";
  EXPECT_EQ(GetIPv6EthernetMAC(-1, nullptr, text), -1);
  EXPECT_STREQ(text, "untouched");
}

}  // namespace
