// The SOCKS transport through the factory chain: real proxies (microsocks,
// dante) carrying an exchange with a loopback front, and the client's
// error text and socket handling against a scripted proxy.
#include <gtest/gtest.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>

#include "network/Channel.h"
#include "network/NetworkFactory.h"
#include "network/ServiceName.h"
#include "socksnetwork/ScriptedProxy.h"
#include "socksnetwork/SocksClient.h"
#include "socksnetwork/SocksInfo.h"
#include "socksnetwork/SocksWait.h"
#include "support/ChildProcess.h"
#include "support/NetworkNamespace.h"
#include "support/SocksPeers.h"
#include "support/SourceLine.h"
#include "tcpnetwork/LoopbackPeer.h"

namespace {

// Evaluated once during static initialization, before any test runs; false makes one test skip.
const bool g_privateNetwork = EnterPrivateNetworkNamespace();

// Sends text through the channel and reads it back from the echo front.
std::string RoundTrip(CChannel* channel, const std::string& text) {
  // Write takes a non-const buffer, hence the const_cast; a short write counts as failure.
  if (channel->Write(static_cast<int>(text.size()), const_cast<char*>(text.data())) !=
      static_cast<int>(text.size())) {
    return "write failed";
  }
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (got.size() < text.size() && std::chrono::steady_clock::now() < deadline) {
    char buffer[256];
    int read = channel->Read(sizeof buffer, buffer);
    if (read < 0) {
      return got + " (read failed)";
    }
    // A 0 read means nothing yet: wait up to 50 ms for input and retry, until all text arrives or
    // 5 s pass.
    if (read == 0) {
      WaitFor(channel->GetSelectId(), POLLIN, 50);
    }
    got.append(buffer, static_cast<size_t>(read > 0 ? read : 0));
  }
  return got;
}

// Through the chain in both forms: the blocking one connects to the proxy
// itself; the other is handed a socket connected to the proxy, as the
// connecter manager does.
std::unique_ptr<CChannel> Connect(const std::string& location, bool onOwnSocket, int proxyPort) {
  CServiceName name(location.c_str());
  CNetworkFactory* chain = CNetworkFactory::GetInstance();
  // Without an own socket the factory connects to the proxy itself; otherwise it is given a
  // descriptor from ConnectTo on proxyPort.
  if (!onOwnSocket) {
    return std::unique_ptr<CChannel>(chain->CreateChannel(&name));
  }
  return std::unique_ptr<CChannel>(chain->CreateChannel(&name, ConnectTo(AF_INET, proxyPort)));
}

// The client's error text after a connect on a socket connected to port.
std::string FailureText(const std::string& location, int proxyPort, int* descriptor) {
  CServiceName name(location.c_str());
  CSocksClient client;
  *descriptor = ConnectTo(AF_INET, proxyPort);
  // The client is used directly so its error text can be read after a failed connect; the
  // descriptor is handed back so callers can check it was closed.
  std::unique_ptr<CChannel> channel(client.Connect(&name, *descriptor));
  if (channel) {
    return "connected";
  }
  return client.GetErrorMsg() == nullptr ? "(none)" : client.GetErrorMsg();
}

std::string At(const std::string& host, int port) { return host + ":" + std::to_string(port); }

class SocksTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSocksWaitMs(5000);
    // The echo front must have a port before any proxy location points at it.
    ASSERT_GT(front.port(), 0);
  }
  void TearDown() override { SetSocksWaitMs(kSocksDefaultWaitMs); }

  EchoFront front;
};

TEST_F(SocksTransportTest, MicrosocksCarriesAnExchangeWithAndWithoutPassword) {
  SocksProxy open;
  SocksProxy guarded;
  ASSERT_EQ(open.StartMicrosocks(), "");
  // The password holds ':' and '/', and the third location must still reach the guarded proxy with
  // it.
  ASSERT_EQ(guarded.StartMicrosocks("trader", "s3cret:/x"), "");
  struct Case {
    std::string location;
    int proxyPort;
  };
  // Each location names the front first and then the proxy, with user:password@ before the proxy
  // address when credentials are needed.
  const Case cases[] = {
      {"socks5://" + At("127.0.0.1", front.port()) + "/" + At("127.0.0.1", open.port()),
       open.port()},
      {"socks5://" + At("localhost", front.port()) + "/" + At("localhost", open.port()),
       open.port()},
      {"socks5://" + At("127.0.0.1", front.port()) + "/trader:s3cret:/x@" +
           At("127.0.0.1", guarded.port()),
       guarded.port()},
  };
  for (const Case& c : cases) {
    // Each case is run both ways of reaching the proxy.
    for (bool onOwnSocket : {false, true}) {
      SCOPED_TRACE(c.location + (onOwnSocket ? " on own socket" : " blocking"));
      std::unique_ptr<CChannel> channel = Connect(c.location, onOwnSocket, c.proxyPort);
      ASSERT_NE(channel, nullptr) << GetProxyInfo();
      EXPECT_EQ(RoundTrip(channel.get(), "ping front"), "ping front");
      channel->Disconnect();
    }
  }
}

TEST_F(SocksTransportTest, MicrosocksRefusalsReachTheErrorText) {
  SocksProxy guarded;
  ASSERT_EQ(guarded.StartMicrosocks("trader", "s3cret"), "");
  std::string front5 = "socks5://" + At("127.0.0.1", front.port()) + "/";
  int fd = -1;
  std::string text =
      FailureText(front5 + "trader:wrong@" + At("127.0.0.1", guarded.port()), guarded.port(), &fd);
  // rfind at 0 checks that the text starts with the prefix; errno varies, so only the prefix and
  // the message are checked.
  EXPECT_EQ(text.rfind("Proxy connect failed, rtn=2, errno=", 0), 0u) << text;
  EXPECT_NE(text.find(", msg=User was rejected by the SOCKS5 server (1 "), std::string::npos)
      << text;
  // A failed negotiation closes the descriptor it was given.
  EXPECT_FALSE(IsOpen(fd));
  // Without credentials the guarded proxy accepts no offered method, giving the longer text.
  text = FailureText(front5 + At("127.0.0.1", guarded.port()), guarded.port(), &fd);
  EXPECT_NE(text.find("msg=No authentication method was acceptable. (It is quite likely"),
            std::string::npos)
      << text;
}

TEST_F(SocksTransportTest, DanteCarriesSocks4AndSocks5) {
  SocksProxy dante;
  ASSERT_EQ(dante.StartDante(), "");
  const std::string proxy = "/" + At("127.0.0.1", dante.port());
  const std::string locations[] = {
      "socks4://" + At("127.0.0.1", front.port()) + "/trader@" + At("127.0.0.1", dante.port()),
      "socks4://" + At("localhost", front.port()) + proxy,
      "socks5://" + At("127.0.0.1", front.port()) + proxy,
      "socks5://" + At("localhost", front.port()) + proxy,
  };
  for (const std::string& location : locations) {
    for (bool onOwnSocket : {false, true}) {
      SCOPED_TRACE(location + (onOwnSocket ? " on own socket" : " blocking"));
      std::unique_ptr<CChannel> channel = Connect(location, onOwnSocket, dante.port());
      ASSERT_NE(channel, nullptr) << GetProxyInfo() << dante.Log();
      EXPECT_EQ(RoundTrip(channel.get(), "ping through dante"), "ping through dante");
      channel->Disconnect();
    }
  }
}

TEST_F(SocksTransportTest, DanteRefusesSocks4aNames) {
  SocksProxy dante;
  ASSERT_EQ(dante.StartDante(), "");
  int fd = -1;
  std::string text = FailureText(
      "socks4a://" + At("localhost", front.port()) + "/" + At("127.0.0.1", dante.port()),
      dante.port(), &fd);
  EXPECT_EQ(text.rfind("Proxy connect failed, rtn=2, errno=", 0), 0u) << text;
  EXPECT_NE(text.find(", msg=Can't complete SOCKS4 connection to "), std::string::npos) << text;
  // The text ends with the front's port, code 91 and a newline.
  EXPECT_NE(text.find(":" + std::to_string(front.port()) + ". (91), request rejected or failed.\n"),
            std::string::npos)
      << text;
  EXPECT_FALSE(IsOpen(fd));
}

TEST(SocksClientTest, FailedNegotiationFormatsTheErrorTextAndClosesTheSocket) {
  ScriptedProxy proxy;
  ASSERT_TRUE(proxy.ok());
  proxy.Answer({0x00, 0x5B, 0x1F, 0x90, 0x0A, 0x01, 0x02, 0x03});
  errno = 0;
  // errno is zeroed and recorded first so the text shows errno=0.
  RecordProxyErrorCode();
  CServiceName name("socks4://127.0.0.1:8080/127.0.0.1:1080");
  CSocksClient client;
  int fd = proxy.client();
  // Releasing keeps ScriptedProxy from closing fd as well; the client closes it on failure.
  proxy.ReleaseClient();
  EXPECT_EQ(client.Connect(&name, fd), nullptr);
  EXPECT_STREQ(client.GetErrorMsg(),
               "Proxy connect failed, rtn=2, errno=0, msg=Can't complete SOCKS4 connection to "
               "10.1.2.3:8080. (91), request rejected or failed.\n");
  EXPECT_FALSE(IsOpen(fd));
}

TEST(SocksClientTest, GrantedConnectionBecomesATcpChannelWithNothingLost) {
  ScriptedProxy proxy;
  ASSERT_TRUE(proxy.ok());
  // "hello" follows the grant in the same write and must still be readable from the channel
  // afterwards.
  proxy.Answer(Concat({{0x00, 0x5A, 0, 0, 0, 0, 0, 0}, Text("hello")}));
  CServiceName name("socks4a://front.example:443/u@127.0.0.1:1080");
  int fd = proxy.client();
  proxy.ReleaseClient();
  std::unique_ptr<CChannel> channel(CNetworkFactory::GetInstance()->CreateChannel(&name, fd));
  ASSERT_NE(channel, nullptr);
  // After negotiation the result is an ordinary stream channel.
  EXPECT_EQ(channel->GetChannelType(), CT_STREAM);
  EXPECT_EQ(proxy.Received(),
            Concat({{0x04, 0x01, 0x01, 0xBB, 0, 0, 0, 1}, TextZ("u"), TextZ("front.example")}));
  char got[8] = {};
  EXPECT_EQ(channel->Read(sizeof got, got), 5);
  EXPECT_STREQ(got, "hello");
  channel->Disconnect();
}

TEST(SocksClientTest, UnresolvableSocks4FrontFailsWithResultOne) {
  if (!g_privateNetwork) {
    GTEST_SKIP() << "name lookups are tried only inside a private network namespace, which "
                    "this process may not create";
  }
  ScriptedProxy proxy;
  ASSERT_TRUE(proxy.ok());
  CServiceName name("socks4://no-such-front.invalid:8080/127.0.0.1:1080");
  CSocksClient client;
  int fd = proxy.client();
  proxy.ReleaseClient();
  EXPECT_EQ(client.Connect(&name, fd), nullptr);
  EXPECT_EQ(std::string(client.GetErrorMsg()).rfind("Proxy connect failed, rtn=1, errno=", 0), 0u)
      << client.GetErrorMsg();
  // Resolution fails before anything is written to the proxy.
  EXPECT_TRUE(proxy.Received().empty());
}

TEST(SocksClientTest, NoSocksServerCanBeMade) {
  ChildResult result = RunInChild([] {
    CServiceName name("socks5://127.0.0.1:8080/127.0.0.1:1080");
    // CreateServer for a socks location is expected to end the child by a signal; only that and
    // the printed text are checked.
    CNetworkFactory::GetInstance()->CreateServer(&name);
  });
  EXPECT_TRUE(result.signaled);
  // The expected line number is looked up in the source rather than written into the test.
  EXPECT_EQ(result.out, "RuntimeError:Can not create socks server! in line " +
                            std::to_string(SourceLineOf("src/socksnetwork/SocksNetworkFactory.cpp",
                                                        "Can not create socks server!")) +
                            " of file src/socksnetwork/SocksNetworkFactory.cpp\n");
}

}  // namespace
