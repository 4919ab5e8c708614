/*
 * Checks the TCP server and its network factory over real loopback sockets. The tests cover the
 * flags on the listening and accepted sockets, a byte round trip through an accepted channel, and
 * the socket closing with the server. They also cover the process ending when the port is taken,
 * and the factory's choice of client by scheme prefix.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/tcp.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "network/Channel.h"
#include "network/NetworkFactory.h"
#include "network/ServiceName.h"
#include "support/ChildProcess.h"
#include "support/SourceLine.h"
#include "tcpnetwork/LoopbackPeer.h"
#include "tcpnetwork/TcpClient.h"
#include "tcpnetwork/TcpNetworkFactory.h"
#include "tcpnetwork/TcpServer.h"

namespace {

TEST(TcpServerTest, AcceptsWithNoDelayAndNonBlocking) {
  // Port 0 lets the system pick a free port, and LocalPortOf then reads back the one actually
  // bound.
  CServiceName name("tcp://127.0.0.1:0");
  std::unique_ptr<CServerBase> server(CNetworkFactory::GetInstance()->CreateServer(&name));
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(typeid(*server), typeid(CTcpServer));
  EXPECT_EQ(server->GetServiceName(), &name);
  int listening = server->GetId();
  EXPECT_NE(fcntl(listening, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(server->Accept(0), nullptr);  // nothing pending

  int peer = ConnectTo(AF_INET, LocalPortOf(listening));
  ASSERT_GE(peer, 0);
  // Waiting for POLLIN on the listening socket ensures the non-blocking Accept finds the
  // connection instead of returning null as it did above.
  ASSERT_TRUE(WaitFor(listening, POLLIN, 2000));
  std::unique_ptr<CChannel> channel(server->Accept(0));
  ASSERT_NE(channel, nullptr);
  int fd = channel->GetSelectId();
  int noDelay = 0;
  socklen_t size = sizeof noDelay;
  ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
  EXPECT_EQ(noDelay, 1);
  EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_STREQ(channel->GetRemoteName(), "127.0.0.1");

  ASSERT_EQ(send(peer, "quote", 5, 0), 5);
  ASSERT_TRUE(WaitFor(fd, POLLIN, 2000));
  char buffer[8] = {};
  EXPECT_EQ(channel->Read(sizeof buffer, buffer), 5);
  EXPECT_STREQ(buffer, "quote");
  channel->Disconnect();
  close(peer);
}

TEST(TcpServerTest, DestructionClosesTheListeningSocket) {
  CServiceName name("tcp://127.0.0.1:0");
  int port;
  {
    CTcpServer server(&name);
    port = LocalPortOf(server.GetId());
    int peer = ConnectTo(AF_INET, port);
    EXPECT_GE(peer, 0);
    close(peer);
  }
  // The server is destroyed at the end of the block, so nothing listens on the port and ConnectTo
  // reports the refused connection as -1.
  EXPECT_EQ(ConnectTo(AF_INET, port), -1);
}

TEST(TcpServerTest, PortInUseStops) {
  LoopbackListener taken(AF_INET);
  ASSERT_GE(taken.fd, 0);
  // The bind failure ends the process, so it runs in a child; the test expects the child to end by
  // a signal and checks its captured output.
  ChildResult r = RunInChild([&] {
    CServiceName name(LocationOf("tcp", "127.0.0.1", taken.port).c_str());
    CTcpServer server(&name);
  });
  EXPECT_TRUE(r.signaled);
  // The expected line is looked up in the server source rather than written as a number, so the
  // message check keeps matching when that file changes.
  int line = SourceLineOf("src/tcpnetwork/TcpServer.cpp",
                          "QDXC_RUNTIME_ERROR(\"Can not bind port for tcp CServer\")");
  EXPECT_EQ(r.out, "RuntimeError:Can not bind port for tcp CServer in line " +
                       std::to_string(line) + " of file src/tcpnetwork/TcpServer.cpp\n");
}

TEST(TcpNetworkFactoryTest, ClientsForSchemesBeginningWithTcp) {
  // "tcpx" and a bare "tcp" show the factory matches on the scheme's prefix, not the whole scheme.
  for (const char* location : {"tcp://h:1", "tcp6://::1:1", "tcpx://h:1", "tcp"}) {
    CServiceName name(location);
    std::unique_ptr<CClientBase> client(CNetworkFactory::GetInstance()->CreateClient(&name));
    ASSERT_NE(client, nullptr) << location;
    EXPECT_EQ(typeid(*client), typeid(CTcpClient)) << location;
  }
  EXPECT_STREQ(TCP_NETWORK_NAME, "tcp");
}

}  // namespace
