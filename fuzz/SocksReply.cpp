// Arbitrary proxy answers to the SOCKS negotiations: the SOCKS 4 and 4A
// reply, and the SOCKS 5 method selection, authentication answer and
// connect reply. The answers wait on one end of a socket pair, which then
// ends; the negotiation runs on the other. The first input byte chooses the
// negotiation. One that succeeds must have read exactly the answers that the
// layouts give and left every following byte for the channel.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "socksnetwork/SocksInfo.h"
#include "socksnetwork/SocksNegotiation.h"
#include "socksnetwork/SocksWait.h"

namespace {

const size_t kMaxAnswers = 4096;

void Check(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

// The length of the answers that a successful negotiation reads, from the
// layouts: SOCKS 4 an 8-byte reply; SOCKS 5 the 2-byte selection, the
// 2-byte authentication answer when method 2 was selected, and the reply
// whose address type gives its length.
size_t AnswerLength(int variant, const uint8_t* answers, size_t size) {
  if (variant < 2) {
    return 8;
  }
  size_t at = 2 + (answers[1] == 2 ? 2 : 0);
  Check(size >= at + 5);
  switch (answers[at + 3]) {
    case 1:
      return at + 10;
    case 3:
      return at + 7 + answers[at + 4];
    case 4:
      return at + 22;
    default:
      Check(false);
      return 0;
  }
}

// Everything the client's end still holds.
std::vector<uint8_t> LeftOver(int descriptor) {
  std::vector<uint8_t> left;
  uint8_t buffer[1024];
  for (;;) {
    ssize_t got = recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got <= 0) {
      return left;
    }
    left.insert(left.end(), buffer, buffer + got);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size - 1 > kMaxAnswers) {
    return 0;
  }
  const int variant = data[0] % 4;
  const uint8_t* answers = data + 1;
  const size_t length = size - 1;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
    return 0;
  }
  Check(send(ends[1], answers, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length));
  shutdown(ends[1], SHUT_WR);
  SetSocksWaitMs(1000);
  int result;
  switch (variant) {
    case 0:
      result = socks4_connect(ends[0], "user", "127.0.0.1", 8080, false);
      break;
    case 1:
      result = socks4_connect(ends[0], "user", "front.example", 8080, true);
      break;
    case 2:
      result = socks5_connect(ends[0], "", "", "front.example", 8080, false);
      break;
    default:
      result = socks5_connect(ends[0], "user", "secret", "front.example", 8080, false);
      break;
  }
  Check(strlen(GetProxyInfo()) < 500);
  if (result == 0) {
    const size_t taken = AnswerLength(variant, answers, length);
    Check(taken <= length);
    const std::vector<uint8_t> left = LeftOver(ends[0]);
    Check(left.size() == length - taken);
    Check(left.empty() || memcmp(left.data(), answers + taken, left.size()) == 0);
  }
  close(ends[0]);
  close(ends[1]);
  return 0;
}
