// A system-information submission (0x18657) as the front received it,
// taken apart with the hand-written layout of its field.
#ifndef QDXC_TESTS_SUBTRADER_SUBMITTEDRECORD_H
#define QDXC_TESTS_SUBTRADER_SUBMITTEDRECORD_H

#include <cstring>
#include <string>

#include "support/TestKeys.h"
#include "support/WireBytes.h"

// The submitted UserSystemInfo field (0x442A, 550 bytes) taken apart:
// BrokerID char[11], UserID char[16], ClientSystemInfoLen int,
// ClientSystemInfo char[273], OldClientPublicIP char[16], ClientIPPort int,
// ClientLoginTime char[9], ClientAppID char[33], ClientPublicIP char[33],
// ClientLoginRemark char[151].
struct TSubmitted {
  std::string brokerId;
  std::string userId;
  unsigned int length = 0;
  std::string systemInfo;  // the 273 bytes
  unsigned int port = 0;
  std::string appId;
};

inline bool TakeSubmitted(const TMessage& message, TSubmitted* out) {
  const std::string& body = message.body;
  if (body.size() != 4 + 550 || body.compare(0, 4, BigEndian(0x442A, 2) + BigEndian(550, 2)) != 0) {
    return false;
  }
  auto text = [&](size_t at, size_t size) {
    const char* start = body.c_str() + 4 + at;
    return std::string(start, strnlen(start, size));
  };
  auto number = [&](size_t at) {
    unsigned int value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(body[4 + at + i]);
    return value;
  };
  out->brokerId = text(0, 11);
  out->userId = text(11, 16);
  out->length = number(27);
  out->systemInfo = body.substr(4 + 31, 273);
  out->port = number(31 + 273 + 16);
  out->appId = text(31 + 273 + 16 + 4 + 9, 33);
  return true;
}

// The text under the record's RSA block, with the collect-data private half.
inline std::string CollectedText(const TSubmitted& submitted) {
  const auto plain = DecryptCollectData(
      reinterpret_cast<const unsigned char*>(submitted.systemInfo.data()) + 8, 256);
  return std::string(plain.begin(), plain.end());
}

#endif
