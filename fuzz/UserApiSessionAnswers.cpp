// Feeds arbitrary field sets, under the answer kinds that the user API acts
// on itself (the API handshake, the key verification, the login and the
// authentication answers, and the password update's), to the session-level
// handling of an API object with a live session.
// Input: one byte of options (bit 0: an authentication waits for its
// answer), then packages, each as kind, chain, version, request id (one
// byte each), a 2-byte big-endian body length and the body (a field set).
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "messageprotocol/QDXCSession.h"
#include "../tests/userapi/TestUserApi.h"
#include "tcpnetwork/TcpChannel.h"

namespace {

const unsigned int kKinds[] = {0x18659, 0x1865B, 0x3001, 0x3011, 0x300B, 0x0001};

std::string g_flowPath;

// The application's callbacks: empty.
class CQuietSpi : public CVorelQdxcUserSpi {};

void Drain(int fd) {
  char buffer[4096];
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char path[] = "/tmp/fuzz-session-answers-XXXXXX";
  if (mkdtemp(path) == nullptr) abort();
  g_flowPath = std::string(path) + "/";
  // The handshake's lines go nowhere.
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  close(null);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) abort();
  CQuietSpi spi;
  CTestUserApi* api = CTestUserApi::Create(g_flowPath.c_str());
  api->SetRecording(false);
  api->RegisterSpi(&spi);
  // A live session: the handshake request goes out on it.
  CSession* session = api->CreateSession(new CTcpChannel(ends[0]), false);
  api->OnSessionConnected(session);
  if (data[0] & 1) {
    kvq_vemi::CVorelQdxcReqAuthenticateField request{};
    memcpy(request.AuthCode, "fuzz-code", 9);
    api->ReqAuthenticate(&request, 1);
  }
  size_t at = 1;
  while (at + 6 <= size) {
    const unsigned int tid = kKinds[data[at] % (sizeof kKinds / sizeof kKinds[0])];
    const size_t length = static_cast<size_t>(data[at + 4]) << 8 | data[at + 5];
    if (at + 6 + length > size) break;
    CQDXCPackage package;
    package.ConstructAllocate(static_cast<int>(length), CQDXCPackage::kHeaderLength);
    package.AllocateMax();
    if (length > 0) memcpy(package.Address(), data + at + 6, length);
    package.SetTransactionId(tid);
    package.SetChain(data[at + 1]);
    package.SetVersion(data[at + 2]);
    package.SetRequestId(data[at + 3]);
    api->HandlePackage(&package, static_cast<CQDXCSession*>(session));
    Drain(ends[1]);
    at += 6 + length;
  }
  api->Release();
  close(ends[1]);
  return 0;
}
