/*
 * FormatNsFrontLocation turns a name server reply entry into a front location string, given the
 * name server's own location or null, and writes it into a caller buffer of kNsLocationSize
 * characters. The tests check that a direct name server lets the entry's type choose the scheme,
 * that a proxied name server passes its proxy on to the front, that an IPv6 entry behind a proxy
 * is refused, and that a location too long for the buffer is refused rather than cut. Format
 * returns "-" whenever the function returns false.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "nameserver/NsFrontLocation.h"
#include "network/ServiceName.h"

namespace {

TNsReplyEntry IPv4Entry(signed char type, unsigned short port) {
  TNsReplyEntry entry{};
  entry.type = type;
  const unsigned char address[4] = {10, 0, 0, 1};
  memcpy(entry.address, address, sizeof address);
  entry.port = port;
  return entry;
}

std::string Format(const TNsReplyEntry& entry, const CServiceName* nameServer) {
  char text[kNsLocationSize];
  // The buffer is read only when the function succeeds, so a refusal never exposes its contents.
  return FormatNsFrontLocation(entry, nameServer, text) ? text : "-";
}

TEST(NsFrontLocationTest, DirectNameServerGivesTheEntrysOwnScheme) {
  CServiceName direct("tcp://127.0.0.1:9000");
  // Through a direct name server type 2 gives ssl; a null name server behaves like a direct one,
  // with type 1 giving tcp.
  EXPECT_EQ(Format(IPv4Entry(2, 443), &direct), "ssl://10.0.0.1:443");
  EXPECT_EQ(Format(IPv4Entry(1, 80), nullptr), "tcp://10.0.0.1:80");
}

TEST(NsFrontLocationTest, ProxiedNameServerGivesItsProxyForEveryType) {
  CServiceName proxied("socks5://127.0.0.1:9000/user:secret@127.0.0.1:1080");
  // Behind a proxy the proxy's scheme and credentials are used for every type, including -1 and 0,
  // which without a proxy give tcp or no front.
  for (signed char type : {-1, 0, 1, 2}) {
    EXPECT_EQ(Format(IPv4Entry(type, 80), &proxied),
              "socks5://10.0.0.1:80/user:secret@127.0.0.1:1080")
        << int(type);
  }
  // The result names the same front through the same proxy.
  CServiceName front(Format(IPv4Entry(2, 80), &proxied).c_str());
  EXPECT_STREQ(front.GetHost(), "10.0.0.1");
  EXPECT_EQ(front.GetPort(), 80);
  EXPECT_STREQ(front.GetProxyType(), "socks5");
  EXPECT_STREQ(front.GetProxyUser(), "user");
  EXPECT_STREQ(front.GetProxyPassword(), "secret");
  EXPECT_STREQ(front.GetProxyHost(), "127.0.0.1");
  EXPECT_EQ(front.GetProxyPort(), 1080);
}

TEST(NsFrontLocationTest, IPv6EntryBehindAProxyGivesNoFront) {
  // A proxy location cannot hold a bare IPv6 address: its first ':' would
  // end the host.
  CServiceName proxied("socks4://127.0.0.1:9000/127.0.0.1:1080");
  TNsReplyEntry entry{};
  entry.type = 3;
  entry.ipv6 = true;
  // All address bytes zero except the last, which is ::1.
  entry.address[15] = 1;
  entry.port = 80;
  EXPECT_EQ(Format(entry, &proxied), "-");
  // Without a proxy the same entry is formatted as tcp6.
  EXPECT_EQ(Format(entry, nullptr), "tcp6://::1:80");
}

TEST(NsFrontLocationTest, LocationThatDoesNotFitIsRefusedNotCut) {
  // "socks5://10.0.0.1:80/" + user + ":" + "@127.0.0.1:1080" = 37 + user.
  for (size_t user : {218u, 219u}) {
    std::string text = "socks5://127.0.0.1:9000/" + std::string(user, 'u') + "@127.0.0.1:1080";
    CServiceName proxied(text.c_str());
    std::string location = Format(IPv4Entry(1, 80), &proxied);
    if (user == 218) {
      EXPECT_EQ(location.size(), 255u);
    } else {
      EXPECT_EQ(location, "-");
    }
  }
}

}  // namespace
