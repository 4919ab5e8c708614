// A TCP server on a reactor through a listen control: a peer that connects
// is accepted in the reactor's pass and handed over as a channel.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "event/SelectReactor.h"
#include "network/Channel.h"
#include "network/ListenCtrl.h"
#include "network/NetworkFactory.h"
#include "network/ServiceName.h"
#include "tcpnetwork/LoopbackPeer.h"

namespace {

// Makes RunPass callable from the test so the reactor can be driven one pass at a time.
class PassReactor : public CSelectReactor {
 public:
  void Pass() { RunPass(); }
};

// Takes ownership of each accepted channel in channels and reports 0 from OnConnected.
class Collector : public CListenCtrl {
 public:
  using CListenCtrl::CListenCtrl;
  int OnConnected(CChannel* channel) override {
    channels.emplace_back(channel);
    return 0;
  }
  std::vector<std::unique_ptr<CChannel>> channels;
};

TEST(TcpListenTest, ReactorPassAcceptsPeersAsChannels) {
  PassReactor reactor;
  CServiceName name("tcp://127.0.0.1:0");
  // The server binds port 0, so the system picks the port, which is read back below.
  Collector listen(&reactor, CNetworkFactory::GetInstance()->CreateServer(&name));
  reactor.RegisterIO(&listen);
  int readId = 0;
  int writeId = 0;
  // The read id is the listening socket, whose local port the peers connect to.
  listen.GetIds(&readId, &writeId);
  int port = LocalPortOf(readId);

  int peers[2];
  for (int& peer : peers) {
    peer = ConnectTo(AF_INET, port);
    ASSERT_GE(peer, 0);
  }
  // At most 2000 passes, stopping once both peers are accepted.
  for (int pass = 0; pass < 2000 && listen.channels.size() < 2; ++pass) {
    reactor.Pass();
  }
  ASSERT_EQ(listen.channels.size(), 2u);
  ASSERT_EQ(send(peers[1], "hi", 2, 0), 2);
  // Data sent by the second peer reaches the second channel, pairing them in accept order.
  ASSERT_TRUE(WaitFor(listen.channels[1]->GetSelectId(), POLLIN, 2000));
  char buffer[4] = {};
  EXPECT_EQ(listen.channels[1]->Read(sizeof buffer, buffer), 2);
  EXPECT_STREQ(buffer, "hi");
  // Disconnect closes each accepted socket before the peers close.
  for (auto& channel : listen.channels) {
    channel->Disconnect();
  }
  for (int peer : peers) {
    close(peer);
  }
}

}  // namespace
