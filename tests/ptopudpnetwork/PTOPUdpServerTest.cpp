/*
 * Tests the server side of the peer-to-peer UDP transport: a server bound to an ephemeral loopback
 * port hands out one channel per sending address from Accept, and those channels share the
 * server's socket. Each test body runs in a child process through RunInChild, whose standard
 * output carries the registry lines printed when channels are created and removed; the parent then
 * compares that output and the exit status. Inside the child, gtest failures become exit status 1
 * and a missing channel becomes 2 through _exit, so the outcome reaches the parent.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <memory>
#include <string>

#include "network/NetworkFactory.h"
#include "network/ServiceName.h"
#include "ptopudpnetwork/PTOPUdpChannel.h"
#include "ptopudpnetwork/PTOPUdpServer.h"
#include "support/ChildProcess.h"
#include "support/UdpLoopbackPeer.h"

namespace {

struct BoundServer {
  // Port 0 lets the kernel pick a free port; getsockname reads it back and the address is forced
  // to loopback before peers use it as a destination.
  BoundServer() : name("udpp://127.0.0.1:0") {
    server.reset(CNetworkFactory::GetInstance()->CreateServer(&name));
    socklen_t size = sizeof address;
    getsockname(server->GetId(), reinterpret_cast<sockaddr*>(&address), &size);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  CServiceName name;
  std::unique_ptr<CServerBase> server;
  sockaddr_in address{};
};

// Matches the sender text in the registry lines: the loopback address and the peer's port.
std::string Key(const CUdpLoopbackPeer& peer) { return "127.0.0.1:" + std::to_string(peer.Port()); }

std::string Read(CChannel* channel) {
  char buffer[64];
  int n = channel->Read(64, buffer);
  // Non-positive results are shown as "<n>" so a 0 or -1 read is visible in comparisons.
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "<" + std::to_string(n) + ">";
}

}  // namespace

TEST(PTOPUdpServerTest, OneChannelPerSenderWithTheRegistryLines) {
  CUdpLoopbackPeer a;
  CUdpLoopbackPeer b;
  ChildResult child = RunInChild([&] {
    BoundServer bound;
    CServerBase* server = bound.server.get();
    EXPECT_EQ(server->Accept(0), nullptr);  // nothing pending: 0.0.0.0 is refused

    a.SendTo(bound.address, "a1");
    a.SendTo(bound.address, "a2");
    CUdpLoopbackPeer::WaitReadable(server->GetId());
    // With two datagrams from a queued, one Accept yields a's channel; the second Accept returns
    // null because the head datagram's sender already has a channel.
    std::unique_ptr<CChannel> first(server->Accept(0));
    if (!first) _exit(2);
    EXPECT_EQ(server->Accept(0), nullptr);  // a has its channel already
    EXPECT_EQ(Read(first.get()), "a1");

    // Then b's datagram is at the head: a's channel leaves it queued.
    b.SendTo(bound.address, "b1");
    EXPECT_EQ(Read(first.get()), "a2");
    // Once b's datagram is at the head, a's channel reads 0 and leaves it for Accept to claim.
    EXPECT_EQ(Read(first.get()), "<0>");
    std::unique_ptr<CChannel> second(server->Accept(0));
    if (!second) _exit(2);
    EXPECT_EQ(Read(second.get()), "b1");

    // Answers go to the channel's own sender.
    char answer[] = "to-b";
    EXPECT_EQ(second->Write(4, answer), 4);
    EXPECT_EQ(b.Receive(), "to-b");

    // Disconnecting a server channel leaves the shared socket open.
    second->Disconnect();
    EXPECT_NE(fcntl(server->GetId(), F_GETFD), -1);
    // Resetting the channel removes b's entry, so b's next datagram makes Accept create a fresh
    // channel, the second create line for b.
    second.reset();
    b.SendTo(bound.address, "b2");
    std::unique_ptr<CChannel> third(server->Accept(0));
    if (!third) _exit(2);
    EXPECT_EQ(Read(third.get()), "b2");
    if (::testing::Test::HasFailure()) _exit(1);
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.exitStatus, 0) << child.out << child.err;
  // The order follows channel lifetimes: b is removed when second is disconnected and reset, b
  // again when third is destroyed at the end of the lambda, and a last because first was declared
  // before third.
  EXPECT_EQ(child.out, "create peer-to-peer channel ok " + Key(a) + "\n" +
                           "create peer-to-peer channel ok " + Key(b) + "\n" +
                           "remove peer-to-peer channel ok " + Key(b) + "\n" +
                           "create peer-to-peer channel ok " + Key(b) + "\n" +
                           "remove peer-to-peer channel ok " + Key(b) + "\n" +
                           "remove peer-to-peer channel ok " + Key(a) + "\n");
}

TEST(PTOPUdpServerTest, ChannelsMayOutliveTheirServer) {
  CUdpLoopbackPeer a;
  ChildResult child = RunInChild([&] {
    std::unique_ptr<CChannel> channel;
    int descriptor = -1;
    {
      BoundServer bound;
      // The descriptor is saved because the server object is destroyed when this block ends.
      descriptor = bound.server->GetId();
      a.SendTo(bound.address, "a1");
      CUdpLoopbackPeer::WaitReadable(descriptor);
      channel.reset(bound.server->Accept(0));
    }
    // The server is gone: its socket stays open for the channel, which
    // still reads and no longer reports to a registry.
    EXPECT_NE(fcntl(descriptor, F_GETFD), -1);
    EXPECT_EQ(Read(channel.get()), "a1");
    channel.reset();
    // Destroying the last channel closes the shared socket, so F_GETFD now fails.
    EXPECT_EQ(fcntl(descriptor, F_GETFD), -1);
    if (::testing::Test::HasFailure()) _exit(1);
  });
  EXPECT_EQ(child.exitStatus, 0) << child.out << child.err;
  // Only the create line appears: removing the channel after its server is gone prints nothing.
  EXPECT_EQ(child.out, "create peer-to-peer channel ok " + Key(a) + "\n");
}
