/*
 * Tests the chain of network factories through a fake transport registered at load next to the
 * library's own. Requests pass along the chain until a factory knows the scheme. A scheme none
 * knows aborts with a RuntimeError naming the factory source line, so those cases run in child
 * processes. CreateChannel makes a client, connects through it and deletes it, keeping only the
 * channel. g_clientsAlive and g_lastConnectForm let the tests see which connect overload ran and
 * that no client is left behind.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>

#include "network/Channel.h"
#include "network/ClientBase.h"
#include "network/NetworkFactory.h"
#include "network/ServerBase.h"
#include "network/ServiceName.h"
#include "network/StubChannel.h"
#include "support/ChildProcess.h"
#include "support/SourceLine.h"

namespace {

int g_clientsAlive = 0;
int g_lastConnectForm = 0;

// Connects "fake" locations: port 0 fails, any other port gives a channel
// whose descriptor is the port. Counts the clients alive.
class FakeClient : public CClientBase {
 public:
  FakeClient() { ++g_clientsAlive; }
  ~FakeClient() override { --g_clientsAlive; }
  CChannel* Connect(CServiceName* location) override {
    g_lastConnectForm = 1;
    return location->GetPort() == 0 ? nullptr : new StubChannel(location->GetPort());
  }
  CChannel* Connect(CServiceName*, int descriptor) override {
    g_lastConnectForm = 2;
    return new StubChannel(descriptor);
  }
};

class FakeFactory : public CNetworkFactory {
 public:
  // Registering in the constructor puts the global instance into the chain during static
  // initialization.
  FakeFactory() { RegisterFactory(); }
  CClientBase* CreateClient(CServiceName* location) override {
    if (strcmp(location->GetScheme(), "fake") == 0) {
      return new FakeClient();
    }
    // Passes other schemes on to the rest of the chain.
    return CNetworkFactory::CreateClient(location);
  }
  using CNetworkFactory::CreateClient;
};

// Registered at load, like the transports' factories.
FakeFactory g_fakeFactory;

CChannel* ChannelFor(const char* location) {
  CServiceName name(location);
  return CNetworkFactory::GetInstance()->CreateChannel(&name);
}

// The fake factory and the TCP transport are both in the chain, in whatever
// order they registered: each request finds the one that knows its scheme.
TEST(NetworkFactoryTest, RequestWalksToTheFactoryOfItsScheme) {
  CServiceName fake("fake://front:1");
  CServiceName tcp("tcp://front:1");
  std::unique_ptr<CClientBase> fakeClient(CNetworkFactory::GetInstance()->CreateClient(&fake));
  std::unique_ptr<CClientBase> tcpClient(CNetworkFactory::GetInstance()->CreateClient(&tcp));
  EXPECT_NE(dynamic_cast<FakeClient*>(fakeClient.get()), nullptr);
  ASSERT_NE(tcpClient, nullptr);
  EXPECT_EQ(dynamic_cast<FakeClient*>(tcpClient.get()), nullptr);
}

TEST(NetworkFactoryTest, ChannelOutlivesTheClient) {
  std::unique_ptr<CChannel> channel(ChannelFor("fake://front:77"));
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->GetSelectId(), 77);
  EXPECT_EQ(g_lastConnectForm, 1);
  // The channel is still open while the client count is back to 0, so the client was deleted and
  // the channel kept.
  EXPECT_EQ(g_clientsAlive, 0);
}

TEST(NetworkFactoryTest, FailedConnectGivesNoChannelAndDropsClient) {
  EXPECT_EQ(ChannelFor("fake://front"), nullptr);
  EXPECT_EQ(g_clientsAlive, 0);
}

TEST(NetworkFactoryTest, ConnectedDescriptorFormWrapsIt) {
  CServiceName name("fake://front:1");
  // The descriptor form uses the second Connect overload and wraps the given descriptor unchanged.
  std::unique_ptr<CChannel> channel(CNetworkFactory::GetInstance()->CreateChannel(&name, 42));
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->GetSelectId(), 42);
  EXPECT_EQ(g_lastConnectForm, 2);
  EXPECT_EQ(g_clientsAlive, 0);
}

TEST(NetworkFactoryTest, ProxyLocationFormGivesNoChannel) {
  for (const char* location : {"fake://front:1", "tcp://127.0.0.1:1", "udp://h:1"}) {
    CServiceName name(location);
    CServiceName proxy("socks5://proxy:1/proxy:1080");
    // With a proxy location given, no channel or client is made, even for tcp.
    EXPECT_EQ(CNetworkFactory::GetInstance()->CreateChannel(&name, &proxy), nullptr) << location;
    EXPECT_EQ(CNetworkFactory::GetInstance()->CreateClient(&name, &proxy), nullptr) << location;
  }
  EXPECT_EQ(g_clientsAlive, 0);
}

std::string ChainEndText() {
  // The expected line is found by searching the factory source for the quoted message.
  int line = SourceLineOf("src/network/NetworkFactory.cpp", "\"Unknown channel in CServiceName\"");
  return "RuntimeError:Unknown channel in CServiceName in line " + std::to_string(line) +
         " of file src/network/NetworkFactory.cpp\n";
}

// Schemes that no transport of the library takes (the comparisons are
// case-sensitive, "udpp" exact).
TEST(NetworkFactoryTest, UnknownSchemesStopAtTheChainEnd) {
  // Scheme matching is exact: other case, a prefix, extra letters or a "6" suffix all reach the
  // chain's end.
  for (const char* location : {"udp://127.0.0.1:1", "TCP://127.0.0.1:1", "udpp6://h:1", "Ssl://h:1",
                               "tc://h:1", "FAKE://h:1", "fake6://h:1"}) {
    ChildResult r = RunInChild([&] {
      CServiceName name(location);
      CNetworkFactory::GetInstance()->CreateClient(&name);
    });
    EXPECT_TRUE(r.signaled) << location;
    EXPECT_EQ(r.signal, SIGABRT) << location;
    EXPECT_EQ(r.out, ChainEndText()) << location;
  }
}

TEST(NetworkFactoryTest, ChannelForUnknownSchemeStops) {
  ChildResult r = RunInChild([] { ChannelFor("udp://127.0.0.1:1"); });
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.out, ChainEndText());
}

// Servers: only "tcp" and "udpp" exactly; a TLS factory makes none.
TEST(NetworkFactoryTest, ServersForOtherSchemesStop) {
  // Server creation aborts for IPv6, TLS, fake and near-miss schemes alike.
  for (const char* location : {"tcp6://::1:1", "ssl://127.0.0.1:1", "ssl6://::1:1", "fake://h:1",
                               "udp://h:1", "tcpx://h:1"}) {
    ChildResult r = RunInChild([&] {
      CServiceName name(location);
      CNetworkFactory::GetInstance()->CreateServer(&name);
    });
    EXPECT_TRUE(r.signaled) << location;
    EXPECT_EQ(r.out, ChainEndText()) << location;
  }
}

}  // namespace
