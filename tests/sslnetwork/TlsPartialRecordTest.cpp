// A TLS record that arrives in pieces: the channel reports nothing to read
// until the record is whole. The server runs in the test, so that it can
// send the record's bytes split where the test wants.
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "network/Channel.h"
#include "network/NetworkFactory.h"
#include "network/ServiceName.h"
#include "sslnetwork/TlsPeer.h"
#include "tcpnetwork/LoopbackPeer.h"

namespace {

struct SslFree {
  void operator()(SSL* session) const { SSL_free(session); }
};
struct SslCtxFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

TEST(TlsPartialRecordTest, PartOfARecordReadsAsNothingYet) {
  ASSERT_EQ(PrepareTlsCertificates(), "");
  std::unique_ptr<SSL_CTX, SslCtxFree> context(SSL_CTX_new(TLS_server_method()));
  ASSERT_EQ(SSL_CTX_use_certificate_file(context.get(), TlsCertificateFile("good.pem").c_str(),
                                         SSL_FILETYPE_PEM),
            1);
  ASSERT_EQ(SSL_CTX_use_PrivateKey_file(context.get(), TlsCertificateFile("good.key").c_str(),
                                        SSL_FILETYPE_PEM),
            1);
  SSL_CTX_set_num_tickets(context.get(), 0);
  LoopbackListener listener(AF_INET);
  ASSERT_GE(listener.fd, 0);
  int clientFd = ConnectTo(AF_INET, listener.port);
  int serverFd = AcceptOne(listener.fd);
  ASSERT_GE(serverFd, 0);
  std::unique_ptr<SSL, SslFree> server(SSL_new(context.get()));
  SSL_set_fd(server.get(), serverFd);
  int accepted = 0;
  std::thread handshake([&] { accepted = SSL_accept(server.get()); });
  CServiceName name(("ssl://127.0.0.1:" + std::to_string(listener.port)).c_str());
  std::unique_ptr<CChannel> channel(CNetworkFactory::GetInstance()->CreateChannel(&name, clientFd));
  handshake.join();
  ASSERT_NE(channel, nullptr);
  ASSERT_EQ(accepted, 1);

  // The record goes into memory first, then onto the socket in two parts.
  BIO* memory = BIO_new(BIO_s_mem());
  SSL_set0_wbio(server.get(), memory);
  ASSERT_EQ(SSL_write(server.get(), "answer", 6), 6);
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
  close(serverFd);
}

}  // namespace
