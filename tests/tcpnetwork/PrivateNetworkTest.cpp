// Every test of this program runs in a network namespace of its own in
// which only the loopback interface exists: no socket here can reach any
// other address, and listeners bound to any address are reachable only from
// inside.
#include <gtest/gtest.h>
#include <net/if.h>

#include <string>

#include "support/NetworkNamespace.h"

namespace {

const bool g_privateNetwork = EnterPrivateNetworkNamespace();

TEST(PrivateNetworkTest, OnlyLoopbackInterfaceExists) {
  if (!g_privateNetwork) {
    GTEST_SKIP() << "no privilege to create a network namespace; tests use loopback only";
  }
  struct if_nameindex* names = if_nameindex();
  ASSERT_NE(names, nullptr);
  int count = 0;
  for (struct if_nameindex* n = names; n->if_index != 0; ++n) {
    EXPECT_EQ(std::string(n->if_name), "lo");
    ++count;
  }
  if_freenameindex(names);
  EXPECT_EQ(count, 1);
}

}  // namespace
