// A link-layer session on a real stream socket, served by a running reactor.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "event/SelectReactor.h"
#include "linkprotocol/XMPProtocol.h"
#include "linkprotocol/XMPSession.h"
#include "support/StackRecorders.h"
#include "tcpnetwork/TcpChannel.h"

namespace {

std::string Bytes(const char* text, size_t length) { return std::string(text, length); }

// Waits, on the test's thread, for the loss that the reactor's thread reports.
class CLossWaiter : public CSessionCallback {
 public:
  void OnSessionConnected(CSession* /*session*/) override {}
  void OnSessionDisconnected(CSession* /*session*/, int reason) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reasons.push_back(reason);
    m_changed.notify_all();
  }
  void OnSessionWarning(CSession* /*session*/, int /*reason*/, int /*value*/) override {}
  std::vector<int> WaitForLoss() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return !m_reasons.empty(); });
    return m_reasons;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<int> m_reasons;
};

std::string ReadExactly(int descriptor, size_t count) {
  std::string bytes(count, '\0');
  size_t at = 0;
  while (at < count) {
    const ssize_t got = read(descriptor, &bytes[at], count - at);
    if (got <= 0) {
      break;
    }
    at += static_cast<size_t>(got);
  }
  bytes.resize(at);
  return bytes;
}

TEST(XMPSessionOverSocket, ExchangesFramesAndNoticesThePeerClosing) {
  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
  CSelectReactor reactor;
  CPackageRecorder delivered;
  CLossWaiter owner;
  CXMPSession* session = new CXMPSession(&reactor, new CTcpChannel(pair[0]));
  session->SetCallback(&owner);
  session->GetXMPProtocol()->SetPackageHandler(&delivered);
  session->SetHeartbeatTimeout(120);
  reactor.RegisterIO(session);
  ASSERT_TRUE(reactor.Create());

  // The first bytes a new session sends: the write time-out of 39 s.
  EXPECT_EQ(Bytes("\x00\x06\x00\x00\x07\x04\x00\x00\x00\x27", 10), ReadExactly(pair[1], 10));
  const std::string frames = Bytes(
      "\x02\x00\x00\x03"
      "abc"
      "\x02\x00\x00\x02"
      "de",
      13);
  ASSERT_EQ(static_cast<ssize_t>(frames.size()), write(pair[1], frames.data(), frames.size()));
  close(pair[1]);

  EXPECT_EQ(std::vector<int>{0x1001}, owner.WaitForLoss());
  reactor.Stop(0);  // the session's deletion is handled in the same pass
  reactor.Join();
  EXPECT_EQ((std::vector<std::string>{"abc", "de"}), delivered.bodies);
}

}  // namespace
