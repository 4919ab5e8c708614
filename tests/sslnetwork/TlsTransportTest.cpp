// The TLS transport against openssl s_server on loopback, with certificates
// made during the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "network/Channel.h"
#include "network/ClientBase.h"
#include "network/NetworkFactory.h"
#include "network/ServiceName.h"
#include "sslnetwork/TlsPeer.h"
#include "support/ChildProcess.h"
#include "support/NetworkNamespace.h"
#include "support/SourceLine.h"
#include "tcpnetwork/LoopbackPeer.h"

namespace {

// Evaluated during static initialization, so the process has entered the namespace before any test
// body runs.
const bool g_privateNetwork = EnterPrivateNetworkNamespace();

using Clock = std::chrono::steady_clock;

// Reads until the channel has delivered want bytes, an error, or 5 s.
std::string ReadExactly(CChannel* channel, size_t want, int chunk = 4096) {
  // A negative read ends the loop with what has arrived so far. The result can be shorter than
  // want after the 5 s deadline, or longer if one read brings more than is missing.
  std::string got;
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
  std::string buffer(static_cast<size_t>(chunk), '\0');
  while (got.size() < want && Clock::now() < deadline) {
    int read = channel->Read(chunk, buffer.data());
    if (read < 0) {
      break;
    }
    if (read == 0) {
      // A zero read waits up to 50 ms for readability before trying again.
      WaitFor(channel->GetSelectId(), POLLIN, 50);
      continue;
    }
    got.append(buffer.data(), static_cast<size_t>(read));
  }
  return got;
}

// Partial writes advance done. Returns false on a write error or when the 5 s deadline leaves
// bytes unsent.
bool WriteAll(CChannel* channel, const std::string& data) {
  size_t done = 0;
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
  while (done < data.size() && Clock::now() < deadline) {
    int written =
        channel->Write(static_cast<int>(data.size() - done), const_cast<char*>(data.data() + done));
    if (written < 0) {
      return false;
    }
    if (written == 0) {
      // After a zero write, waits up to 50 ms for writability; done then advances by zero.
      WaitFor(channel->GetSelectId(), POLLOUT, 50);
    }
    done += static_cast<size_t>(written);
  }
  return done == data.size();
}

// Connects a socket to the peer the way the connecter manager does, then
// lets the chain make the channel on it; the client's error text is kept.
CChannel* ChannelOnSocket(const std::string& location, int family, int port, std::string* error,
                          int* descriptor) {
  CServiceName name(location.c_str());
  *descriptor = ConnectTo(family, port);
  std::unique_ptr<CClientBase> client(CNetworkFactory::GetInstance()->CreateClient(&name));
  CChannel* channel = client->Connect(&name, *descriptor);
  *error = client->GetErrorMsg() == nullptr ? "" : client->GetErrorMsg();
  return channel;
}

TEST(TlsTransportTest, GoodCertificateCarriesDataBothWays) {
  struct Case {
    const char* scheme;
    const char* host;
    bool ipv6;
    bool onOwnSocket;
    const char* remoteName;
  };
  // The cases cover a host name through the factory, the client given a socket it did not make,
  // and the "ssl6" scheme on ::1. The remote name is the numeric address even when the host is
  // localhost.
  const Case cases[] = {
      {"ssl", "localhost", false, false, "127.0.0.1"},
      {"ssl", "127.0.0.1", false, true, "127.0.0.1"},
      {"ssl6", "::1", true, false, "::1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scheme) + " " + c.host);
    TlsPeer peer;
    ASSERT_EQ(peer.Start(TlsIdentity::kGood, c.ipv6), "");
    std::string location = LocationOf(c.scheme, c.host, peer.port());
    std::unique_ptr<CChannel> channel;
    if (c.onOwnSocket) {
      std::string error;
      int fd = -1;
      channel.reset(ChannelOnSocket(location, AF_INET, peer.port(), &error, &fd));
      EXPECT_EQ(error, "");
    } else {
      CServiceName name(location.c_str());
      channel.reset(CNetworkFactory::GetInstance()->CreateChannel(&name));
    }
    ASSERT_NE(channel, nullptr) << peer.process().Log();
    EXPECT_EQ(channel->GetChannelType(), CT_STREAM);
    EXPECT_STREQ(channel->GetRemoteName(), c.remoteName);
    // The channel's socket must be left non-blocking.
    EXPECT_NE(fcntl(channel->GetSelectId(), F_GETFL) & O_NONBLOCK, 0);
    ASSERT_TRUE(WriteAll(channel.get(), "front order 1\n"));
    // s_server -rev turns "front order 1" into "1 redro tnorf"; with the newline that is 14 bytes.
    EXPECT_EQ(ReadExactly(channel.get(), 14), "1 redro tnorf\n");
    ASSERT_TRUE(WriteAll(channel.get(), "second\n"));
    EXPECT_EQ(ReadExactly(channel.get(), 7), "dnoces\n");
    channel->Disconnect();
  }
}

TEST(TlsTransportTest, ServersThatDoNotVerifyAreRefused) {
  struct Case {
    TlsIdentity identity;
    const char* host;
  };
  // Each refusal is tried with both a host name and an IP address: other-host fails the name
  // match, and untrusted fails the chain to a trusted authority.
  const Case cases[] = {
      {TlsIdentity::kOtherHost, "localhost"},
      {TlsIdentity::kOtherHost, "127.0.0.1"},
      {TlsIdentity::kUntrustedCa, "localhost"},
      {TlsIdentity::kUntrustedCa, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) +
                 (c.identity == TlsIdentity::kOtherHost ? " other host" : " untrusted"));
    TlsPeer peer;
    ASSERT_EQ(peer.Start(c.identity), "");
    std::string error;
    int fd = -1;
    std::unique_ptr<CChannel> channel(
        ChannelOnSocket(LocationOf("ssl", c.host, peer.port()), AF_INET, peer.port(), &error, &fd));
    EXPECT_EQ(channel, nullptr);
    EXPECT_EQ(error, "Can not connect to SSL server");
    // After a refused handshake, the descriptor passed in must be closed.
    EXPECT_FALSE(IsOpen(fd));  // the client closed the socket it was given
  }
}

TEST(TlsTransportTest, SilentServerTimesOutAfterAboutOneSecond) {
  // The kernel completes the TCP handshake from the listen backlog, but no TLS reply ever comes,
  // so the client can only end by its own timeout. The measured time must fall between 900 ms and
  // 5 s.
  LoopbackListener silent(AF_INET);  // completes TCP connects, never speaks
  ASSERT_GE(silent.fd, 0);
  std::string error;
  int fd = -1;
  Clock::time_point start = Clock::now();
  std::unique_ptr<CChannel> channel(ChannelOnSocket(LocationOf("ssl", "127.0.0.1", silent.port),
                                                    AF_INET, silent.port, &error, &fd));
  auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  EXPECT_EQ(channel, nullptr);
  EXPECT_EQ(error, "Connect to SSL server timeout");
  EXPECT_FALSE(IsOpen(fd));
  EXPECT_GE(spent.count(), 900);
  EXPECT_LT(spent.count(), 5000);
}

TEST(TlsTransportTest, WriteAfterTheServerClosedFailsWithoutSignal) {
  TlsPeer peer;
  ASSERT_EQ(peer.Start(TlsIdentity::kGood), "");
  int port = peer.port();
  // Running in a child with SIGPIPE at its default action means a raised signal kills only the
  // child. The parent then checks that the child exited normally and printed a failed write.
  ChildResult result = RunInChild([port] {
    signal(SIGPIPE, SIG_DFL);
    CServiceName name(LocationOf("ssl", "localhost", port).c_str());
    std::unique_ptr<CChannel> channel(CNetworkFactory::GetInstance()->CreateChannel(&name));
    if (!channel || !WriteAll(channel.get(), "CLOSE\n")) {
      printf("no channel\n");
      return;
    }
    // The server closes; nothing is read, so every write reaches the socket.
    WaitFor(channel->GetSelectId(), POLLIN, 5000);
    int written = 0;
    // Up to 200 writes 5 ms apart, about one second in all; the loop stops at the first negative
    // result.
    for (int i = 0; i < 200 && written >= 0; ++i) {
      written = channel->Write(5, const_cast<char*>("more\n"));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    printf("last write %d\n", written);
  });
  EXPECT_FALSE(result.signaled) << "signal " << result.signal;
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.out, "last write -1\n");
}

TEST(TlsTransportTest, HeldDecryptedBytesAreReadWithoutSocketReadiness) {
  TlsPeer peer;
  ASSERT_EQ(peer.Start(TlsIdentity::kGood), "");
  CServiceName name(LocationOf("ssl", "127.0.0.1", peer.port()).c_str());
  std::unique_ptr<CChannel> channel(CNetworkFactory::GetInstance()->CreateChannel(&name));
  ASSERT_NE(channel, nullptr);
  // The line is 'a' followed by 2999 'x', so the reversed reply is 2999 'x', then "a\n", 3001
  // bytes in all.
  std::string line(3000, 'x');
  line[0] = 'a';
  ASSERT_TRUE(WriteAll(channel.get(), line + "\n"));
  // One record of 3001 bytes comes back; a 1000-byte read leaves the rest
  // inside OpenSSL, with nothing more on the socket.
  EXPECT_EQ(ReadExactly(channel.get(), 1000, 1000), std::string(1000, 'x'));
  // The socket shows no readiness even though 2001 decrypted bytes are still waiting.
  EXPECT_FALSE(WaitFor(channel->GetSelectId(), POLLIN, 0));
  char rest[4000];
  // One Read hands out the whole held remainder: 3001 - 1000 = 2001 bytes.
  EXPECT_EQ(channel->Read(sizeof rest, rest), 2001);
  EXPECT_EQ(std::string(rest, 2001), std::string(1999, 'x') + "a\n");
}

TEST(TlsTransportTest, OneThreadReadsWhileAnotherWrites) {
  TlsPeer peer;
  ASSERT_EQ(peer.Start(TlsIdentity::kGood), "");
  CServiceName name(LocationOf("ssl", "localhost", peer.port()).c_str());
  std::unique_ptr<CChannel> channel(CNetworkFactory::GetInstance()->CreateChannel(&name));
  ASSERT_NE(channel, nullptr);
  // Lines "order-1000" to "order-1199" are 11 bytes each with the newline, 2200 bytes in all.
  // Sending them in 14-byte pieces makes the pieces cross line boundaries, while the reader thread
  // takes 64 bytes at a time.
  const int lines = 200;
  std::string sent;
  std::string expected;
  for (int i = 0; i < lines; ++i) {
    std::string line = "order-" + std::to_string(1000 + i);
    sent += line + "\n";
    expected += std::string(line.rbegin(), line.rend()) + "\n";
  }
  std::string received;
  std::thread reader([&] { received = ReadExactly(channel.get(), expected.size(), 64); });
  bool written = true;
  for (size_t at = 0; at < sent.size() && written; at += 14) {
    written = WriteAll(channel.get(), sent.substr(at, 14));
  }
  reader.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(received, expected);
}

TEST(TlsTransportTest, ServerForAnSslLocationReachesTheChainEnd) {
  ChildResult result = RunInChild([] {
    CServiceName name("ssl://127.0.0.1:9999");
    // No channel in the chain serves an ssl location, so this call raises the runtime error that
    // ends the child with a signal.
    CNetworkFactory::GetInstance()->CreateServer(&name);
  });
  EXPECT_TRUE(result.signaled);
  // The expected line number is looked up in the source file, so the message follows that file as
  // it changes.
  EXPECT_EQ(result.out, "RuntimeError:Unknown channel in CServiceName in line " +
                            std::to_string(SourceLineOf("src/network/NetworkFactory.cpp",
                                                        "QDXC_RUNTIME_ERROR(\"Unknown channel")) +
                            " of file src/network/NetworkFactory.cpp\n");
}

}  // namespace
