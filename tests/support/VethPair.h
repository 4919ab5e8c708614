// A veth pair in the calling thread's network namespace (one the test made
// for itself), each end with its own MAC and IPv4 address and up.
#ifndef QDXC_TESTS_SUPPORT_VETHPAIR_H
#define QDXC_TESTS_SUPPORT_VETHPAIR_H

#include <string>

struct TVethEnd {
  std::string name;
  unsigned char mac[6];
  std::string address;  // IPv4, with a /24 netmask
};

// False (with the reason in *error) when any step is refused.
bool CreateVethPair(const TVethEnd& first, const TVethEnd& second, std::string* error);

// The pair alone: no address, both ends down (so no link-local address).
bool CreateBareVethPair(const TVethEnd& first, const TVethEnd& second, std::string* error);

// Adds an IPv6 address (/64) to the interface.
bool AddIPv6Address(const std::string& name, const std::string& address, std::string* error);

// Adds count IPv4 addresses prefix.1 to prefix.<count> (/24) to the
// interface as aliases "<name>:1" and on; false when one is refused.
bool AddAliasAddresses(const std::string& name, const std::string& prefix, int count,
                       std::string* error);

#endif
