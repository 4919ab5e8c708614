// A TLS record that arrives in pieces: the channel reports nothing to read
// until the record is whole. The server runs in the test, so that it can
// send the record's bytes split where the test wants.
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <memory>
#include <string>

#include "network/Channel.h"
#include "sslnetwork/TlsPeer.h"
#include "tcpnetwork/LoopbackPeer.h"

namespace {

TEST(TlsPartialRecordTest, PartOfARecordReadsAsNothingYet) {
  TlsServerInTest server;
  ASSERT_EQ(server.Start(), "");
  std::unique_ptr<CChannel> channel(server.TakeChannel());
  const int serverFd = server.fd();

  // The record goes into memory first, then onto the socket in two parts.
  BIO* memory = BIO_new(BIO_s_mem());
  SSL_set0_wbio(server.session(), memory);
  ASSERT_EQ(SSL_write(server.session(), "answer", 6), 6);
  char* record = nullptr;
  long size = BIO_get_mem_data(memory, &record);
  ASSERT_GT(size, 10);
  ASSERT_EQ(send(serverFd, record, 7, 0), 7);
  ASSERT_TRUE(WaitFor(channel->GetSelectId(), POLLIN, 2000));
  char got[64];
  EXPECT_EQ(channel->Read(sizeof got, got), 0);
  ASSERT_EQ(send(serverFd, record + 7, static_cast<size_t>(size - 7), 0), size - 7);
  ASSERT_TRUE(WaitFor(channel->GetSelectId(), POLLIN, 2000));
  ASSERT_EQ(channel->Read(sizeof got, got), 6);
  EXPECT_EQ(std::string(got, 6), "answer");
  channel->Disconnect();
}

}  // namespace
