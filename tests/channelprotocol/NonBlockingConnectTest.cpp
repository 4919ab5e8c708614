// What a connect that cannot start writes to standard error.
#include "channelprotocol/NonBlockingConnect.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "network/ServiceName.h"
#include "support/ChildProcess.h"
#include "support/NetworkNamespace.h"

namespace {

// A host name that never resolves (RFC 2606).
const char kHost[] = "qdxc-front.invalid";

// The resolver does not set errno: the line carries the resolver's own
// error text. Run in a network namespace of the test's own, so that no
// lookup leaves the machine.
TEST(NonBlockingConnectTest, UnresolvableHostNameIsReportedWithTheResolversError) {
  ChildResult r = RunInChild([] {
    if (!EnterPrivateNetworkNamespace()) {
      printf("no namespace");
      return;
    }
    // What the resolver itself says about the name here.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int code = getaddrinfo(kHost, nullptr, &hints, &found);
    if (code == 0) {
      printf("resolved\n");
    } else {
      printf("%s\n", code == EAI_SYSTEM ? strerror(errno) : gai_strerror(code));
    }
    fflush(stdout);
    CServiceName location((std::string("tcp://") + kHost + ":7001").c_str());
    errno = 0;
    printf("%d", StartNonBlockingConnect(&location));
  });
  if (r.out == "no namespace") GTEST_SKIP() << "no private network namespace here";
  ASSERT_TRUE(r.exited);
  const size_t end = r.out.find('\n');
  ASSERT_NE(end, std::string::npos) << r.out;
  const std::string reason = r.out.substr(0, end);
  ASSERT_NE(reason, "resolved");
  EXPECT_EQ(r.out.substr(end + 1), "-1");
  EXPECT_EQ(r.err, "Can not find host by name: " + reason + "\n");
  EXPECT_EQ(r.err.find("Success"), std::string::npos) << r.err;
}

}  // namespace
