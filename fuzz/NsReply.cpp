// Feeds arbitrary reply bytes, cut into pieces at input-chosen points, to
// the name-server reply parser, and turns every entry into a front location
// as the factory would, for a directly reached and for a proxied name
// server. Every location made must parse back to the same host and port.
#include <arpa/inet.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nameserver/NsFrontLocation.h"
#include "nameserver/NsReplyParser.h"
#include "network/ServiceName.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    abort();
  }
}

class CCheckingSink : public CNsReplySink {
 public:
  explicit CCheckingSink(const CServiceName* nameServer) : m_nameServer(nameServer) {}

  void OnReplyStarted() override {}
  void OnReplyEntry(const TNsReplyEntry& entry) override {
    char text[kNsLocationSize];
    if (!FormatNsFrontLocation(entry, m_nameServer, text)) {
      return;
    }
    Check(strlen(text) < static_cast<size_t>(kNsLocationSize));
    CServiceName location(text);
    Check(location.GetPort() == entry.port);
    unsigned char address[16];
    Check(inet_pton(entry.ipv6 ? AF_INET6 : AF_INET, location.GetHost(), address) == 1);
    Check(memcmp(address, entry.address, entry.ipv6 ? 16 : 4) == 0);
  }

 private:
  const CServiceName* m_nameServer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CServiceName direct("tcp://127.0.0.1:9000");
  static CServiceName proxied("socks5://127.0.0.1:9000/user:password@127.0.0.1:1080");
  FuzzedDataProvider input(data, size);
  const CServiceName* nameServer = input.ConsumeBool() ? &proxied : &direct;
  std::vector<int> cuts;
  for (int n = input.ConsumeIntegralInRange(0, 16); n > 0; --n) {
    cuts.push_back(input.ConsumeIntegralInRange(0, 5000));
  }
  std::vector<uint8_t> reply = input.ConsumeRemainingBytes<uint8_t>();

  CNsReplyParser parser;
  CCheckingSink sink(nameServer);
  size_t at = 0;
  cuts.push_back(static_cast<int>(reply.size()));
  for (int cut : cuts) {
    size_t length = std::min(static_cast<size_t>(cut), reply.size() - at);
    // Each piece in a buffer of its own size, so ASan sees any read past it.
    std::vector<uint8_t> piece(reply.begin() + at, reply.begin() + at + length);
    at += length;
    if (parser.Feed(piece.data(), static_cast<int>(piece.size()), &sink)) {
      Check(parser.GetCarried() == 0);
      parser.Reset();  // the next bytes start a new exchange
    }
    Check(parser.GetCarried() < CNsReplyParser::kIPv6EntrySize);
  }
  return 0;
}
