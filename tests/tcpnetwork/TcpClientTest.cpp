/*
 * Tests the TCP client, both directly through CTcpClient and through CNetworkFactory channel
 * creation. It checks that channels connect over loopback for several schemes and host spellings
 * and come out non-blocking with TCP_NODELAY. It checks the error texts for refused, timed-out and
 * badly numbered connections, what host resolution returns, the wrapping of an already connected
 * socket, and that the descriptor stays above 0 to 2. Cases that stop the process run in a child
 * through RunInChild and are judged by its output.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/tcp.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "network/Channel.h"
#include "network/NetworkFactory.h"
#include "network/ServiceName.h"
#include "support/ChildProcess.h"
#include "support/SourceLine.h"
#include "tcpnetwork/LoopbackPeer.h"
#include "tcpnetwork/TcpClient.h"

namespace {

// TCP_NODELAY as the socket reports it; client sockets are expected to give 1.
int NoDelayOf(int fd) {
  int value = -1;
  socklen_t size = sizeof value;
  getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &size);
  return value;
}

struct Route {
  const char* scheme;
  const char* host;
  int family;
  const char* remoteName;
};

TEST(TcpClientTest, ConnectsThroughTheChainOverLoopback) {
  const Route routes[] = {
      {"tcp", "127.0.0.1", AF_INET, "127.0.0.1"},
      {"tcp6", "::1", AF_INET6, "::1"},
      {"tcp", "localhost", AF_INET, "127.0.0.1"},
      {"tcpx", "127.0.0.1", AF_INET, "127.0.0.1"},  // only three characters are compared
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.scheme + std::string(" ") + route.host);
    // Each route gets a listener of its own, so the peer accepted below can only be this route's
    // connection.
    LoopbackListener listener(route.family);
    ASSERT_GE(listener.fd, 0);
    CServiceName name(LocationOf(route.scheme, route.host, listener.port).c_str());
    std::unique_ptr<CChannel> channel(CNetworkFactory::GetInstance()->CreateChannel(&name));
    ASSERT_NE(channel, nullptr);
    int peer = AcceptOne(listener.fd);
    ASSERT_GE(peer, 0);
    int fd = channel->GetSelectId();
    EXPECT_EQ(NoDelayOf(fd), 1);
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_STREQ(channel->GetRemoteName(), route.remoteName);
    char out[] = "order";
    EXPECT_EQ(channel->Write(5, out), 5);
    char got[8] = {};
    EXPECT_EQ(recv(peer, got, sizeof got, 0), 5);
    EXPECT_STREQ(got, "order");
    channel->Disconnect();
    close(peer);
  }
}

TEST(TcpClientTest, SuccessLeavesNoErrorText) {
  LoopbackListener listener(AF_INET);
  CServiceName name(LocationOf("tcp", "127.0.0.1", listener.port).c_str());
  CTcpClient client;
  std::unique_ptr<CChannel> channel(client.Connect(&name));
  ASSERT_NE(channel, nullptr);
  // On success the error text is a null pointer, not an empty string.
  EXPECT_EQ(client.GetErrorMsg(), nullptr);
  channel->Disconnect();
}

// A bound socket that does not listen refuses every connection to its port.
TEST(TcpClientTest, RefusedConnectFailsWithText) {
  for (int family : {AF_INET, AF_INET6}) {
    LoopbackListener closedPort(family, false);
    ASSERT_GE(closedPort.fd, 0);
    CServiceName name(LocationOf(family == AF_INET6 ? "tcp6" : "tcp",
                                 family == AF_INET6 ? "::1" : "127.0.0.1", closedPort.port)
                          .c_str());
    CTcpClient client;
    EXPECT_EQ(client.Connect(&name), nullptr) << family;
    ASSERT_NE(client.GetErrorMsg(), nullptr);
    // IPv4 and IPv6 refusals give the same text.
    EXPECT_STREQ(client.GetErrorMsg(), "Can not connect to CServer");
  }
}

// A listener whose accept queue is full drops new connection requests, so
// the connect can only end by the wait running out.
TEST(TcpClientTest, ConnectThatCannotCompleteTimesOut) {
  LoopbackListener listener(AF_INET, true, 0);
  ASSERT_GE(listener.fd, 0);
  std::vector<int> fillers;
  bool stuck = false;
  // Each filler starts a non-blocking connect; when one fails to complete within 300 ms, the
  // backlog-0 queue counts as full, with at most 16 tries.
  for (int i = 0; i < 16 && !stuck; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_storage address;
    socklen_t size = LoopbackAddress(AF_INET, listener.port, &address);
    connect(fd, reinterpret_cast<sockaddr*>(&address), size);
    stuck = !WaitFor(fd, POLLOUT, 300);
    fillers.push_back(fd);
  }
  ASSERT_TRUE(stuck) << "the accept queue never filled";
  // The fillers stay open until the end, so the queue is still full while the client waits.
  CServiceName name(LocationOf("tcp", "127.0.0.1", listener.port).c_str());
  CTcpClient client;
  EXPECT_EQ(client.Connect(&name), nullptr);
  ASSERT_NE(client.GetErrorMsg(), nullptr);
  EXPECT_STREQ(client.GetErrorMsg(), "Can not connect to CServer due to timeout");
  for (int fd : fillers) {
    close(fd);
  }
}

TEST(TcpClientTest, PortZeroStopsForIPv4Only) {
  // A location without a port means port 0, which for tcp stops with a design error; that is why
  // it runs in a child.
  ChildResult r = RunInChild([] {
    CServiceName name("tcp://127.0.0.1");
    CTcpClient client;
    client.Connect(&name);
  });
  EXPECT_TRUE(r.signaled);
  int line = SourceLineOf("src/tcpnetwork/TcpClient.cpp", "QDXC_DESIGN_ERROR(\"Invalid port\")");
  EXPECT_EQ(r.out, "DesignError:Invalid port in line " + std::to_string(line) +
                       " of file src/tcpnetwork/TcpClient.cpp\n");

  // With tcp6, port 0 does not stop the process but fails like a refusal, so the call can run in
  // the test itself.
  CServiceName name("tcp6://::1:0");
  CTcpClient client;
  EXPECT_EQ(client.Connect(&name), nullptr);
  EXPECT_STREQ(client.GetErrorMsg(), "Can not connect to CServer");
}

// A port that a socket address cannot hold is refused, not cut to 16 bits.
TEST(TcpClientTest, PortOutOfRangeIsRefused) {
  // 70000 and 65536 exceed 16 bits and -1 is negative; none may wrap to a valid port.
  for (const char* location : {"tcp://127.0.0.1:70000", "tcp://127.0.0.1:-1", "tcp6://::1:65536"}) {
    CServiceName name(location);
    CTcpClient client;
    EXPECT_EQ(client.Connect(&name), nullptr) << location;
    ASSERT_NE(client.GetErrorMsg(), nullptr) << location;
    EXPECT_STREQ(client.GetErrorMsg(), "Can not connect to CServer") << location;
  }
}

TEST(TcpClientTest, ResolvesNamesAndDottedAddresses) {
  const std::pair<const char*, const char*> cases[] = {
      {"127.0.0.1", "127.0.0.1"},       {"localhost", "127.0.0.1"}, {"10.1.2.3", "10.1.2.3"},
      {"1.2.3.4.5", "255.255.255.255"},  // not a letter, not dotted: the failure value
      {"9front", "255.255.255.255"},    {"", "255.255.255.255"},
  };
  for (const auto& c : cases) {
    in_addr address{};
    ASSERT_TRUE(ResolveIPv4Host(c.first, &address)) << c.first;
    EXPECT_STREQ(inet_ntoa(address), c.second) << c.first;
  }
}

TEST(TcpClientTest, ConnectedSocketIsWrappedAsItIs) {
  LoopbackListener listener(AF_INET);
  int fd = ConnectTo(AF_INET, listener.port);
  ASSERT_GE(fd, 0);
  CServiceName name(LocationOf("tcp", "127.0.0.1", listener.port).c_str());
  // Passing an already connected descriptor skips the connect: the channel uses that same
  // descriptor and makes it non-blocking, since ConnectTo left it blocking.
  std::unique_ptr<CChannel> channel(CNetworkFactory::GetInstance()->CreateChannel(&name, fd));
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->GetSelectId(), fd);
  EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  channel->Disconnect();
}

// With standard input closed the system hands out descriptor 0 first; the
// reactor never watches it, so the client moves the socket, and the copy
// stays close-on-exec.
TEST(TcpClientTest, SocketIsKeptAboveStandardDescriptors) {
  LoopbackListener listener(AF_INET);
  ChildResult r = RunInChild([&] {
    // Closing standard input in the child frees descriptor 0 without touching the test's own
    // input.
    close(STDIN_FILENO);
    CServiceName name(LocationOf("tcp", "127.0.0.1", listener.port).c_str());
    CChannel* channel = CNetworkFactory::GetInstance()->CreateChannel(&name);
    const int fd = channel != nullptr ? channel->GetSelectId() : -1;
    // Prints 1 or 0 for whether the descriptor is above 2 and whether close-on-exec is set on it.
    printf("%s %d %d\n", channel != nullptr ? "connected" : "failed", fd > 2,
           fd > 2 && (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0);
  });
  EXPECT_EQ(r.out, "connected 1 1\n");
}

}  // namespace
