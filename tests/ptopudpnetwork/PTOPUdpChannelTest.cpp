#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <memory>
#include <string>

#include "network/NetworkFactory.h"
#include "network/ServiceName.h"
#include "ptopudpnetwork/PTOPUdpChannel.h"
#include "ptopudpnetwork/PTOPUdpClient.h"
#include "support/UdpLoopbackPeer.h"

namespace {

// The factory's raw pointer is wrapped so the caller owns it; a null result is how a refused
// location shows up in the last tests.
std::unique_ptr<CChannel> ChannelTo(const std::string& location) {
  CServiceName name(location.c_str());
  return std::unique_ptr<CChannel>(CNetworkFactory::GetInstance()->CreateChannel(&name));
}

// The client side's address, as the front sees it after the first datagram.
sockaddr_in Greet(CChannel* channel, CUdpLoopbackPeer* front) {
  char hello[] = "hello";
  // 5 is the length of "hello" without its terminator, so the front receives exactly those five
  // bytes.
  EXPECT_EQ(channel->Write(5, hello), 5);
  sockaddr_in client{};
  EXPECT_EQ(front->Receive(&client), "hello");
  return client;
}

// result receives the raw Read value so tests can tell 0 (nothing or dropped) from -1 (error); the
// returned text is empty whenever result is not positive.
std::string ReadOnce(CChannel* channel, int size, int* result) {
  CUdpLoopbackPeer::WaitReadable(channel->GetSelectId());
  char buffer[64];
  *result = channel->Read(size, buffer);
  return *result > 0 ? std::string(buffer, static_cast<size_t>(*result)) : std::string();
}

}  // namespace

TEST(PTOPUdpChannelTest, ClientChannelReadsOnlyItsPeer) {
  CUdpLoopbackPeer front;
  CUdpLoopbackPeer stranger;
  std::unique_ptr<CChannel> channel = ChannelTo(front.Location());
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->GetChannelType(), CT_PTOPUDP);
  const sockaddr_in client = Greet(channel.get(), &front);

  // The stranger sends first so its datagram is at the head of the queue; the first read must
  // consume and drop it before the peer's datagram is seen.
  stranger.SendTo(client, "foreign");
  front.SendTo(client, "quote");
  // Starting from 99 proves ReadOnce overwrote the value with 0.
  int result = 99;
  EXPECT_EQ(ReadOnce(channel.get(), 64, &result), "");
  EXPECT_EQ(result, 0);  // the stranger's datagram, dropped
  EXPECT_EQ(ReadOnce(channel.get(), 64, &result), "quote");

  // Nothing pending: 0, the channel stays usable.
  char buffer[8];
  // No wait here: the socket is nonblocking, so an empty queue gives 0 instead of blocking.
  EXPECT_EQ(channel->Read(8, buffer), 0);

  // A datagram longer than the read arrives cut; the rest is gone.
  front.SendTo(client, "0123456789");
  front.SendTo(client, "next");
  // Reading 4 bytes of a 10-byte datagram gives "0123"; the next read getting "next" shows the
  // remaining six bytes were discarded with their datagram.
  EXPECT_EQ(ReadOnce(channel.get(), 4, &result), "0123");
  EXPECT_EQ(ReadOnce(channel.get(), 64, &result), "next");

  // An empty datagram from the peer is a read error.
  front.SendTo(client, "");
  // The channel reports -1 for a zero-length datagram, unlike the 0 used for dropped or absent
  // ones.
  ReadOnce(channel.get(), 64, &result);
  EXPECT_EQ(result, -1);
}

TEST(PTOPUdpChannelTest, ClientSocketMayBroadcastAndHasNoConnectedPeer) {
  CUdpLoopbackPeer front;
  std::unique_ptr<CChannel> channel = ChannelTo(front.Location());
  ASSERT_NE(channel, nullptr);
  int on = 0;
  socklen_t size = sizeof on;
  // SO_BROADCAST reads back as 1 only if the channel enabled it on its socket.
  ASSERT_EQ(getsockopt(channel->GetSelectId(), SOL_SOCKET, SO_BROADCAST, &on, &size), 0);
  EXPECT_EQ(on, 1);
  int buffer = 0;
  size = sizeof buffer;
  getsockopt(channel->GetSelectId(), SOL_SOCKET, SO_RCVBUF, &buffer, &size);
  // A lower bound rather than equality, since the kernel may report more than was requested.
  EXPECT_GE(buffer, 1048576);
  EXPECT_TRUE(channel->Available());
  // An unconnected UDP socket has no peer, so the remote name is empty.
  EXPECT_STREQ(channel->GetRemoteName(), "");
  EXPECT_EQ(fcntl(channel->GetSelectId(), F_GETFL) & O_NONBLOCK, O_NONBLOCK);
}

TEST(PTOPUdpChannelTest, DisconnectClosesTheClientSocket) {
  CUdpLoopbackPeer front;
  std::unique_ptr<CChannel> channel = ChannelTo(front.Location());
  ASSERT_NE(channel, nullptr);
  const int descriptor = channel->GetSelectId();
  // Disconnect returns false; afterwards F_GETFD on the saved descriptor fails with -1, which is
  // how the test sees the socket was closed.
  EXPECT_FALSE(channel->Disconnect());
  EXPECT_EQ(fcntl(descriptor, F_GETFD), -1);
  char byte = 'x';
  // The channel object remains and fails further writes with -1.
  EXPECT_EQ(channel->Write(1, &byte), -1);
}

TEST(PTOPUdpChannelTest, LocationsWithoutAnIPv4PeerGetNoChannel) {
  const char* refused[] = {
      "udpp://127.0.0.1:0",      // no port
      "udpp://127.0.0.1",        //
      "udpp://::1:41205",        // made from an IPv6 front
      "udpp://127.0.0.1:70000",  // beyond 16 bits
      "udpp://1.2.3.x:41205",    // neither a name nor a dotted address
      "udpp://-1:41205",         //
      "udpp://:41205",           //
  };
  // Each refused location must make the factory return null; the streamed location names the
  // failing case.
  for (const char* location : refused) {
    EXPECT_EQ(ChannelTo(location), nullptr) << location;
  }
}

TEST(PTOPUdpChannelTest, HostsAreNamesOrDottedAddresses) {
  struct Case {
    const char* host;
    const char* address;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"127.1", "127.0.0.1"},  // the short dotted forms of the C library
      {"255.255.255.255", "255.255.255.255"},
      {"localhost", "127.0.0.1"},
  };
  for (const Case& c : cases) {
    in_addr address{};
    ASSERT_TRUE(ResolvePTOPUdpHost(c.host, &address)) << c.host;
    EXPECT_STREQ(inet_ntoa(address), c.address);
  }
  in_addr address{};
  // An octet above 255 and an empty host both fail to resolve.
  EXPECT_FALSE(ResolvePTOPUdpHost("256.1.1.1", &address));
  EXPECT_FALSE(ResolvePTOPUdpHost("", &address));
}
