/*
 * Creates veth pairs and assigns their addresses for the network tests. NewVeth builds one
 * RTM_NEWLINK request with CNetlinkMessage, sends it on a route netlink socket and reads the
 * kernel's acknowledgement. Configure then sets an IPv4 address with a /24 netmask and raises the
 * link through ioctls on a datagram socket. Each function reports failure through error, with the
 * errno text at the point of failure.
 */
#include "support/VethPair.h"

#include <arpa/inet.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/veth.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// A netlink message built attribute by attribute; nested attributes are
// closed by writing their length once their content is in.
class CNetlinkMessage {
 public:
  // The zeroed front holds the nlmsghdr and the ifinfomsg, which NewVeth fills in once the whole
  // length is known.
  CNetlinkMessage() : m_bytes(NLMSG_SPACE(sizeof(ifinfomsg)), 0) {}
  size_t Open(unsigned short type) { return Put(type, nullptr, 0); }
  // Offsets rather than pointers are kept because each Put may reallocate the vector. rta_len then
  // covers the attribute header and all nested content after it.
  void Close(size_t at) {
    rtattr* attribute = reinterpret_cast<rtattr*>(&m_bytes[at]);
    attribute->rta_len = static_cast<unsigned short>(m_bytes.size() - at);
  }
  size_t Put(unsigned short type, const void* data, size_t size) {
    const size_t at = m_bytes.size();
    // The length records the unpadded size while the space grows to a 4-byte boundary: a 6-byte
    // MAC gets rta_len 10 and takes 12 bytes.
    m_bytes.resize(at + RTA_ALIGN(RTA_LENGTH(size)), 0);
    rtattr* attribute = reinterpret_cast<rtattr*>(&m_bytes[at]);
    attribute->rta_type = type;
    attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
    if (size > 0) memcpy(RTA_DATA(attribute), data, size);
    return at;
  }
  // The terminating NUL is included, so "veth" gets rta_len 9.
  void PutText(unsigned short type, const std::string& text) { Put(type, text.c_str(), text.size() + 1); }
  // The peer's attributes must follow an ifinfomsg of their own inside VETH_INFO_PEER; it is left
  // zeroed.
  void PutInfoHeader() { m_bytes.resize(m_bytes.size() + sizeof(ifinfomsg), 0); }
  std::vector<char>& Bytes() { return m_bytes; }

 private:
  std::vector<char> m_bytes;
};

bool Fail(std::string* error, const std::string& what) {
  *error = what + ": " + strerror(errno);
  return false;
}

bool NewVeth(const TVethEnd& first, const TVethEnd& second, std::string* error) {
  CNetlinkMessage message;
  message.PutText(IFLA_IFNAME, first.name);
  message.Put(IFLA_ADDRESS, first.mac, 6);
  const size_t info = message.Open(IFLA_LINKINFO);
  message.PutText(IFLA_INFO_KIND, "veth");
  const size_t data = message.Open(IFLA_INFO_DATA);
  const size_t peer = message.Open(VETH_INFO_PEER);
  message.PutInfoHeader();
  message.PutText(IFLA_IFNAME, second.name);
  message.Put(IFLA_ADDRESS, second.mac, 6);
  // The attributes are closed innermost first, so each outer length includes the closed inner
  // attribute.
  message.Close(peer);
  message.Close(data);
  message.Close(info);
  std::vector<char>& bytes = message.Bytes();
  nlmsghdr* header = reinterpret_cast<nlmsghdr*>(bytes.data());
  header->nlmsg_len = static_cast<unsigned int>(bytes.size());
  header->nlmsg_type = RTM_NEWLINK;
  // EXCL makes creation fail when a link of that name already exists. ACK asks the kernel for an
  // NLMSG_ERROR reply even on success, which is what the reply check below reads.
  header->nlmsg_flags = NLM_F_REQUEST | NLM_F_CREATE | NLM_F_EXCL | NLM_F_ACK;
  header->nlmsg_seq = 1;
  reinterpret_cast<ifinfomsg*>(NLMSG_DATA(header))->ifi_family = AF_UNSPEC;

  const int socket_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (socket_ < 0) return Fail(error, "netlink socket");
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  bool ok = sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&kernel),
                   sizeof kernel) == static_cast<ssize_t>(bytes.size());
  char reply[4096];
  const ssize_t n = ok ? recv(socket_, reply, sizeof reply, 0) : -1;
  close(socket_);
  if (n < static_cast<ssize_t>(NLMSG_SPACE(sizeof(nlmsgerr)))) return Fail(error, "netlink reply");
  const nlmsghdr* answer = reinterpret_cast<const nlmsghdr*>(reply);
  const nlmsgerr* result = reinterpret_cast<const nlmsgerr*>(NLMSG_DATA(answer));
  if (answer->nlmsg_type != NLMSG_ERROR || result->error != 0) {
    // The kernel reports a negative errno, which is negated so Fail prints its text; any other
    // reply type is reported as EPROTO.
    errno = answer->nlmsg_type == NLMSG_ERROR ? -result->error : EPROTO;
    return Fail(error, "RTM_NEWLINK veth");
  }
  return true;
}

bool Configure(const TVethEnd& end, std::string* error, bool up = true) {
  const int socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) return Fail(error, "socket");
  ifreq request{};
  strncpy(request.ifr_name, end.name.c_str(), IFNAMSIZ - 1);
  sockaddr_in* address = reinterpret_cast<sockaddr_in*>(&request.ifr_addr);
  address->sin_family = AF_INET;
  inet_pton(AF_INET, end.address.c_str(), &address->sin_addr);
  bool ok = ioctl(socket_, SIOCSIFADDR, &request) == 0;
  // The same request is reused: the netmask takes the address's place in the union. SIOCGIFFLAGS
  // then overwrites that with the flags before IFF_UP is added.
  inet_pton(AF_INET, "255.255.255.0", &address->sin_addr);
  ok = ok && ioctl(socket_, SIOCSIFNETMASK, &request) == 0;
  if (up) {
    ok = ok && ioctl(socket_, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    ok = ok && ioctl(socket_, SIOCSIFFLAGS, &request) == 0;
  }
  // errno is kept across close so that Fail reports the failed ioctl, not the close.
  const int saved = errno;
  close(socket_);
  errno = saved;
  return ok || Fail(error, "configure " + end.name);
}

}  // namespace

bool CreateVethPair(const TVethEnd& first, const TVethEnd& second, std::string* error) {
  return NewVeth(first, second, error) && Configure(first, error) && Configure(second, error);
}

bool AddAliasAddresses(const std::string& name, const std::string& prefix, int count,
                       std::string* error) {
  for (int i = 1; i <= count; ++i) {
    TVethEnd alias{name + ":" + std::to_string(i), {}, prefix + "." + std::to_string(i)};
    if (!Configure(alias, error, false)) return false;
  }
  return true;
}

// Only the links are created; no address or up flag is set.
bool CreateBareVethPair(const TVethEnd& first, const TVethEnd& second, std::string* error) {
  return NewVeth(first, second, error);
}

bool AddIPv6Address(const std::string& name, const std::string& address, std::string* error) {
  // The kernel's in6_ifreq.
  struct {
    in6_addr address;
    unsigned int prefixLength;
    int index;
  } request{};
  // The prefix is fixed at /64, and an index of 0 means there is no interface of that name.
  request.prefixLength = 64;
  request.index = static_cast<int>(if_nametoindex(name.c_str()));
  if (request.index == 0 || inet_pton(AF_INET6, address.c_str(), &request.address) != 1) {
    return Fail(error, "IPv6 address " + address + " on " + name);
  }
  const int socket_ = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) return Fail(error, "IPv6 socket");
  const bool ok = ioctl(socket_, SIOCSIFADDR, &request) == 0;
  const int saved = errno;
  close(socket_);
  errno = saved;
  return ok || Fail(error, "SIOCSIFADDR " + address);
}
