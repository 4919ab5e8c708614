// The multicast receiver's test network: a private network namespace with
// loopback and two veth pairs (10.0.0.5/10.0.0.6 and 192.168.1.9/
// 192.168.1.10), a group sender bound to a source address and port that
// sends out one chosen interface, the group memberships the kernel holds
// per device, and the market-data records written from the record layouts.
#ifndef QDXC_TESTS_USERAPI_MULTICASTNETWORK_H
#define QDXC_TESTS_USERAPI_MULTICASTNETWORK_H

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/NetworkNamespace.h"
#include "support/VethPair.h"

namespace mc_net {

const char kGroup[] = "239.1.2.3";
// /proc's text of the group: the address bytes in memory order, as a
// little-endian host prints them.
const char kGroupProcText[] = "030201EF";
const int kGroupPort = 30001;

// Runs body on a thread of its own in a new network namespace with the
// test's interfaces; false (body not run) when the system refuses one.
inline bool RunInNetwork(const std::function<void()>& body, std::string* error) {
  bool ok = false;
  std::thread inside([&] {
    if (!EnterPrivateNetworkNamespace()) {
      *error = "no private network namespace";
      return;
    }
    ok = CreateVethPair({"mca0", {2, 0, 0, 0, 0, 5}, "10.0.0.5"},
                        {"mca1", {2, 0, 0, 0, 0, 6}, "10.0.0.6"}, error) &&
         CreateVethPair({"mcb0", {2, 0, 0, 0, 1, 9}, "192.168.1.9"},
                        {"mcb1", {2, 0, 0, 0, 1, 10}, "192.168.1.10"}, error);
    if (ok) body();
  });
  inside.join();
  return ok;
}

// RunInNetwork for a test: skipped where namespaces are refused, failed
// when the interfaces cannot be made.
inline void InNetwork(const std::function<void()>& body) {
  std::string error;
  if (!RunInNetwork(body, &error)) {
    if (error == "no private network namespace") GTEST_SKIP() << error;
    FAIL() << error;
  }
}

// The local IPv4 addresses of the calling thread's namespace, in the order
// the system lists them, with their device names (an alias's label cut at
// its ':').
struct TInterface {
  std::string address;
  std::string device;
};
inline std::vector<TInterface> LocalInterfaces() {
  std::vector<TInterface> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* at = list; at != nullptr; at = at->ifa_next) {
    if (at->ifa_addr == nullptr || at->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(at->ifa_addr)->sin_addr, text, sizeof text);
    std::string device = at->ifa_name;
    out.push_back({text, device.substr(0, device.find(':'))});
  }
  freeifaddrs(list);
  return out;
}

// The devices on which the namespace is a member of the test's group.
inline std::set<std::string> JoinedDevices() {
  std::ifstream igmp("/proc/thread-self/net/igmp");
  std::set<std::string> devices;
  std::string line;
  std::string device;
  while (std::getline(igmp, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (line.empty() || line[0] != '\t') {
      // "<index>\t<device> : ..." starts a device's block.
      words >> device;
    } else if (first == kGroupProcText) {
      devices.insert(device);
    }
  }
  return devices;
}

// A UDP socket bound to source:port that sends to the group out the
// interface of ifaceAddress.
class CGroupSender {
 public:
  CGroupSender(const std::string& source, int port, const std::string& ifaceAddress) {
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    in_addr out{};
    inet_pton(AF_INET, ifaceAddress.c_str(), &out);
    m_ready = bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
              setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof out) == 0;
  }
  ~CGroupSender() { close(m_fd); }
  CGroupSender(const CGroupSender&) = delete;
  CGroupSender& operator=(const CGroupSender&) = delete;

  bool Ready() const { return m_ready; }
  bool Send(const std::string& bytes) {
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(kGroupPort);
    inet_pton(AF_INET, kGroup, &group.sin_addr);
    return sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&group),
                  sizeof group) == static_cast<ssize_t>(bytes.size());
  }

 private:
  int m_fd = -1;
  bool m_ready = false;
};

// A depth record: the grave accent, then each field and '^' in the
// record's order (number, InstrumentID, LastPrice, PreSettlementPrice,
// PreClosePrice, PreOpenInterest, OpenPrice, HighestPrice, LowestPrice,
// Volume, Turnover, OpenInterest, ClosePrice, SettlementPrice, UpdateTime,
// UpdateMillisec, BidPrice1, BidVolume1, AskPrice1, AskVolume1, ExchangeID,
// UpperLimitPrice, LowerLimitPrice, PreDelta, CurrDelta, ActionDay), '~'.
// upperLimit empty: the no-value marker.
inline std::string DepthRecord(const std::string& instrument, const std::string& exchange,
                               const std::string& upperLimit = "3700.000") {
  return "\x60" "1^" + instrument + "^3512.500^3400.000^3500.000^1200.000^3505.000^3520.000^"
         "3490.000^88^308100.000^1300.000^\xFF^\xFF^10:15:02^500^3512.000^3^3513.000^4^" +
         exchange + "^" + (upperLimit.empty() ? std::string("\xFF") : upperLimit) +
         "^3300.000^0.000^0.000^20240105^~";
}

// A for-quote record: TradingDay, InstrumentID, ForQuoteSysID,
// ForQuoteTime, ActionDay, ExchangeID.
inline std::string ForQuoteRecord(const std::string& instrument, const std::string& exchange,
                                  const std::string& sysId) {
  return "#20240105^" + instrument + "^" + sysId + "^10:00:00^20240105^" + exchange + "^~";
}

// The group notice's record as the front writes it: GroupIP[33],
// GroupPort (4 bytes, big-endian), SourceIP[33].
inline std::string GroupRecord(const std::string& group, int port, const std::string& source) {
  std::string record = group;
  record.resize(33, '\0');
  for (int shift = 24; shift >= 0; shift -= 8) {
    record += static_cast<char>((static_cast<unsigned int>(port) >> shift) & 0xFF);
  }
  std::string sourceText = source;
  sourceText.resize(33, '\0');
  return record + sourceText;
}

}  // namespace mc_net

#endif
