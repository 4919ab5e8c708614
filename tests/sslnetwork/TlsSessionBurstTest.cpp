// A burst of packages over TLS through the whole trading stack: every
// package is delivered at once, also those whose bytes OpenSSL had already
// taken off the socket when the channel protocol's reads of one readiness
// were used up. The front runs in the test and sends nothing after the burst.
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "event/SelectReactor.h"
#include "messageprotocol/QDXCPackage.h"
#include "messageprotocol/QDXCSession.h"
#include "messageprotocol/QDXCSessionCallback.h"
#include "network/Channel.h"
#include "sslnetwork/TlsPeer.h"
#include "support/StackRecorders.h"

namespace {

class CDrivenReactor : public CSelectReactor {
 public:
  void Pass() { RunPass(); }
};

class CNumberRecorder : public CQDXCSessionCallback {
 public:
  int HandlePackage(CQDXCPackage* package, CQDXCSession* /*session*/) override {
    numbers.push_back(package->GetSequenceNumber());
    return 0;
  }
  std::vector<unsigned int> numbers;
};

std::string BigEndian(unsigned int value, int size) {
  std::string out(static_cast<size_t>(size), '\0');
  for (int i = size - 1; i >= 0; --i, value >>= 8) {
    out[static_cast<size_t>(i)] = static_cast<char>(value & 0xFF);
  }
  return out;
}

// A 40-byte link frame: header (type 2, no extension, body length 36), the
// compression header (1, method 0) and a message package of series 3 with
// the given number and one 10-byte field.
std::string NumberedFrame(unsigned int number) {
  const std::string field = BigEndian(0x0010, 2) + BigEndian(10, 2) + std::string(10, 'x');
  const std::string message = std::string("\x11L", 2) + BigEndian(3, 2) + BigEndian(0x3000, 4) +
                              BigEndian(number, 4) + BigEndian(1, 2) + BigEndian(14, 2) +
                              BigEndian(0, 4) + field;
  const std::string body = std::string("\x01\x00", 2) + message;
  return std::string("\x02\x00", 2) + BigEndian(static_cast<unsigned int>(body.size()), 2) + body;
}

TEST(TlsSessionBurstTest, ThreeLargeRecordsAtOnceAreDeliveredWhole) {
  TlsServerInTest server;
  ASSERT_EQ(server.Start(), "");
  CChannel* channel = server.TakeChannel();
  const int clientFd = channel->GetSelectId();
  const int serverFd = server.fd();
  SSL* serverSession = server.session();

  CDrivenReactor reactor;
  CSessionRecorder owner;
  CNumberRecorder callback;
  std::unique_ptr<CQDXCSession> session(new CQDXCSession(&reactor, channel));
  session->SetCallback(&owner);
  session->RegisterPackageHandler(&callback);
  reactor.RegisterIO(session.get());

  // 750 packages as three records of 10,000 bytes, all on the socket before
  // the session reads anything.
  const int kPerRecord = 250;
  BIO* memory = BIO_new(BIO_s_mem());
  SSL_set0_wbio(serverSession, memory);
  for (int record = 0; record < 3; ++record) {
    std::string bytes;
    for (int i = 1; i <= kPerRecord; ++i) {
      bytes += NumberedFrame(static_cast<unsigned int>(record * kPerRecord + i));
    }
    ASSERT_EQ(bytes.size(), 10000u);
    ASSERT_EQ(SSL_write(serverSession, bytes.data(), 10000), 10000);
  }
  char* records = nullptr;
  const long size = BIO_get_mem_data(memory, &records);
  ASSERT_EQ(send(serverFd, records, static_cast<size_t>(size), 0), size);
  int queued = 0;
  for (int i = 0; i < 2000 && queued < size; ++i) {
    ASSERT_EQ(ioctl(clientFd, FIONREAD, &queued), 0);
    if (queued < size) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ASSERT_EQ(queued, size) << "the records did not arrive within 2 s";

  // Nothing more comes from the front: passes for up to 2 s.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (callback.numbers.size() < 750 && owner.calls.empty() &&
         std::chrono::steady_clock::now() < deadline) {
    reactor.Pass();
  }
  EXPECT_TRUE(owner.calls.empty());
  ASSERT_EQ(callback.numbers.size(), 750u);
  for (unsigned int i = 0; i < 750; ++i) {
    EXPECT_EQ(callback.numbers[i], i + 1);
  }
}

}  // namespace
