/*
 * Tests CTcpChannel over a real loopback TCP connection, once for IPv4 and once for IPv6. SetUp
 * connects a blocking socket to a fresh listener, accepts the far end as peer, and hands the
 * connecting descriptor to the channel. Each test then drives the channel directly and checks its
 * results against what the plain peer socket sends or sees. TearDown disconnects the channel and
 * closes peer unless the test closed it first and set it to -1.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "support/ChildProcess.h"
#include "support/SourceLine.h"
#include "tcpnetwork/LoopbackPeer.h"
#include "tcpnetwork/TcpChannel.h"

namespace {

// A channel on one end of a loopback connection; the other end is a plain
// blocking socket.
class TcpChannelTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    listener = std::make_unique<LoopbackListener>(GetParam());
    ASSERT_GE(listener->fd, 0);
    int fd = ConnectTo(GetParam(), listener->port);
    ASSERT_GE(fd, 0);
    peer = AcceptOne(listener->fd);
    ASSERT_GE(peer, 0);
    // The channel takes the connecting end; Disconnect is what closes it, as
    // DisconnectClosesTheSocketOnce shows by the peer reading end-of-stream.
    channel = std::make_unique<CTcpChannel>(fd);
  }
  void TearDown() override {
    if (channel) {
      channel->Disconnect();
    }
    if (peer >= 0) {
      close(peer);
    }
  }
  // Reads once the channel's socket has something (data or the peer's end).
  int ReadWhenReady(int size, char* buffer) {
    // EXPECT rather than ASSERT, because gtest allows ASSERT only in functions returning void.
    EXPECT_TRUE(WaitFor(channel->GetSelectId(), POLLIN, 2000));
    return channel->Read(size, buffer);
  }

  std::unique_ptr<LoopbackListener> listener;
  std::unique_ptr<CTcpChannel> channel;
  int peer = -1;
};

TEST_P(TcpChannelTest, IsNonBlockingStreamChannel) {
  EXPECT_NE(fcntl(channel->GetSelectId(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(channel->GetChannelType(), CT_STREAM);
  EXPECT_TRUE(channel->Available());
  EXPECT_TRUE(channel->CheckConnection());
}

TEST_P(TcpChannelTest, ReadWithNothingPendingGivesZeroAndStaysConnected) {
  char buffer[8];
  // A non-blocking read with nothing pending gives 0, which keeps it apart from the -1 of a closed
  // peer.
  EXPECT_EQ(channel->Read(sizeof buffer, buffer), 0);
  EXPECT_TRUE(channel->IsConnected());
}

TEST_P(TcpChannelTest, MovesBytesBothWays) {
  char out[] = "ping";
  EXPECT_EQ(channel->Write(4, out), 4);
  char got[8] = {};
  ASSERT_EQ(recv(peer, got, sizeof got, 0), 4);
  EXPECT_STREQ(got, "ping");
  ASSERT_EQ(send(peer, "pong!", 5, 0), 5);
  char buffer[8] = {};
  EXPECT_EQ(ReadWhenReady(sizeof buffer, buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "pong!");
}

TEST_P(TcpChannelTest, ReadOfZeroBytesGivesMinusOne) {
  ASSERT_EQ(send(peer, "x", 1, 0), 1);
  // Data is pending here, so the -1 comes from the zero size alone.
  ASSERT_TRUE(WaitFor(channel->GetSelectId(), POLLIN, 2000));
  char buffer[1];
  EXPECT_EQ(channel->Read(0, buffer), -1);
}

TEST_P(TcpChannelTest, WriteOfZeroBytesGivesMinusOne) {
  char data[1] = {'x'};
  EXPECT_EQ(channel->Write(0, data), -1);
}

TEST_P(TcpChannelTest, ReadAfterPeerClosedGivesMinusOne) {
  ASSERT_EQ(send(peer, "last", 4, 0), 4);
  close(peer);
  peer = -1;
  char buffer[16];
  // Data sent before the close is read first; only the second read meets the end of the stream.
  EXPECT_EQ(ReadWhenReady(sizeof buffer, buffer), 4);
  EXPECT_EQ(ReadWhenReady(sizeof buffer, buffer), -1);
}

// The process keeps SIGPIPE's default disposition (termination): the write
// itself must not raise it.
TEST_P(TcpChannelTest, WriteToClosedPeerGivesMinusOneAndProcessLives) {
  close(peer);
  peer = -1;
  // Runs in a child process, so if a SIGPIPE did terminate it, only the child would die and the
  // parent could still check the result.
  ChildResult r = RunInChild([&] {
    signal(SIGPIPE, SIG_DFL);
    char data[256] = {};
    int result = 0;
    // The first writes after the close may still succeed until the peer's reset arrives, so
    // writing goes on until a result is negative or 2000 tries have passed.
    for (int i = 0; i < 2000 && result >= 0; ++i) {
      result = channel->Write(sizeof data, data);
      // The short wait on POLLERR gives the reset time to arrive between writes.
      WaitFor(channel->GetSelectId(), POLLERR, 5);
    }
    printf("%d\n", result);
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, "-1\n");
}

TEST_P(TcpChannelTest, RemoteNameIsPeerAddressUntilClosed) {
  EXPECT_STREQ(channel->GetRemoteName(), GetParam() == AF_INET6 ? "::1" : "127.0.0.1");
  // Disconnect is expected to return false, and afterwards the remote name is empty rather than
  // the old address.
  EXPECT_FALSE(channel->Disconnect());
  EXPECT_STREQ(channel->GetRemoteName(), "");
}

TEST_P(TcpChannelTest, DisconnectClosesTheSocketOnce) {
  EXPECT_FALSE(channel->Disconnect());
  char buffer[4];
  ASSERT_TRUE(WaitFor(peer, POLLIN, 2000));
  // A recv result of 0 is the orderly end-of-stream, meaning the channel closed its socket.
  EXPECT_EQ(recv(peer, buffer, sizeof buffer, 0), 0);  // the peer sees the end
  // A second Disconnect also returns false, and later reads and writes give -1 on the closed
  // channel.
  EXPECT_FALSE(channel->Disconnect());
  EXPECT_EQ(channel->Read(sizeof buffer, buffer), -1);
  EXPECT_EQ(channel->Write(sizeof buffer, buffer), -1);
}

// The name generator gives the instances IPv4 and IPv6 suffixes instead of numeric indices.
INSTANTIATE_TEST_SUITE_P(Loopback, TcpChannelTest, ::testing::Values(AF_INET, AF_INET6),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == AF_INET6 ? "IPv6" : "IPv4";
                         });

TEST(TcpChannelStopTest, SocketThatCannotBeNonBlockingStops) {
  // Making descriptor -1 non-blocking fails, and the runtime error stops the child by a signal.
  ChildResult r = RunInChild([] { CTcpChannel channel(-1); });
  EXPECT_TRUE(r.signaled);
  // The expected line number is looked up in the source, so moving the macro does not break the
  // expected text.
  int line = SourceLineOf("src/tcpnetwork/TcpChannel.cpp",
                          "QDXC_RUNTIME_ERROR(\"Can not set FIONBIO\\n\")");
  EXPECT_EQ(r.out, "RuntimeError:Can not set FIONBIO\n in line " + std::to_string(line) +
                       " of file src/tcpnetwork/TcpChannel.cpp\n");
}

}  // namespace
