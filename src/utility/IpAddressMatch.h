// Comparing IPv4 addresses under a mask.
#ifndef QDXC_UTILITY_IPADDRESSMATCH_H
#define QDXC_UTILITY_IPADDRESSMATCH_H

// True when address and other agree in every bit set in mask.
bool CheckIpAddressMatch(unsigned long address, unsigned long other, unsigned long mask);
// The same for dotted texts (converted with inet_addr, unchecked); when
// address or other is exactly 32 characters long the two texts are compared
// whole instead. False when any text is null.
bool CheckIpAddressMatch(const char* address, const char* other, const char* mask);

#endif
