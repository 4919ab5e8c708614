// The MAC of a connection's interface, in network namespaces of the test's
// own. IPv6: the interface with exactly the local address, else the one whose
// address text sorts last, else zeros. IPv4: what the walk over the
// interface list writes to standard error.
#include "userapi/EthernetMac.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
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

// The interface whose address query is refused (EACCES); null: none.
const char* g_refused = nullptr;

int RefusingQuery(int socket, unsigned long request, ifreq* data) {
  if (request == SIOCGIFADDR && g_refused != nullptr && strcmp(data->ifr_name, g_refused) == 0) {
    errno = EACCES;
    return -1;
  }
  return AskInterface(socket, request, data);
}

// The interface list is lo, qv0, qv1 and is walked from the last; the
// socket's local address is the loopback one. Interfaces passed over are
// named only when their own query failed, with its error, whatever errno
// held before.
TEST(EthernetMacTest, IPv4NamesOnlyAnInterfaceWhoseAddressQueryFailed) {
  struct TCase {
    const char* refused;
    const char* out;  // result, MAC text
    const char* err;
  };
  const TCase cases[] = {
      {nullptr, "0 00:00:00:00:00:00", ""},
      {"qv0", "0 00:00:00:00:00:00", "qv0: Permission denied\n"},
      {"lo", "-1 untouched", "lo: Permission denied\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.refused != nullptr ? c.refused : "none");
    ChildResult r = RunInChild([&c] {
      if (!EnterPrivateNetworkNamespace()) {
        printf("no namespace");
        return;
      }
      std::string error;
      if (!CreateVethPair({"qv0", {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, "10.77.0.1"},
                          {"qv1", {0x02, 0xAB, 0xCD, 0xEF, 0x01, 0x23}, "10.77.0.2"}, &error)) {
        printf("%s", error.c_str());
        return;
      }
      // Connected without traffic: the local address is chosen.
      const int socket4 = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in peer{};
      peer.sin_family = AF_INET;
      peer.sin_port = htons(9);
      peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      connect(socket4, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
      g_refused = c.refused;
      char text[18] = "untouched";
      errno = EAGAIN;  // left over from earlier calls
      const int result = GetSocketEthernetMAC(socket4, text, RefusingQuery);
      printf("%d %s", result, text);
      close(socket4);
    });
    if (r.out == "no namespace") GTEST_SKIP() << "no private network namespace here";
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(EthernetMacTest, IPv6WithoutAnAddressIsRefused) {
  char text[18] = "untouched";
  EXPECT_EQ(GetIPv6EthernetMAC(-1, nullptr, text), -1);
  EXPECT_STREQ(text, "untouched");
}

}  // namespace
