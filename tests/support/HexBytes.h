// Bytes written as hexadecimal text in tests ("00a1ff" -> {0x00, 0xa1, 0xff}).
#ifndef QDXC_TESTS_SUPPORT_HEXBYTES_H
#define QDXC_TESTS_SUPPORT_HEXBYTES_H

#include <string>
#include <vector>

inline std::vector<unsigned char> FromHex(const std::string& hex) {
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

#endif
