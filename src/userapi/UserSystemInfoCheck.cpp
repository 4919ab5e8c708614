#include "userapi/UserSystemInfoCheck.h"

#include <cstring>

namespace {

constexpr int kMaxSystemInfoLength = 272;
constexpr int kMaxPort = 65535;

// An '@' in the text of a member, which may fill its array without a
// terminator.
template <size_t N>
bool HasAt(const char (&member)[N]) {
  return memchr(member, '@', strnlen(member, N)) != nullptr;
}

}  // namespace

int CheckUserSystemInfo(CQDXUserSystemInfoField* record) {
  if (HasAt(record->BrokerID) || HasAt(record->UserID)) {
    return -1;
  }
  if (record->ClientSystemInfoLen < 1 || record->ClientSystemInfoLen > kMaxSystemInfoLength) {
    return -1;
  }
  if (HasAt(record->ClientPublicIP)) {
    return -1;
  }
  if (record->ClientIPPort < 0 || record->ClientIPPort > kMaxPort) {
    return -1;
  }
  if (HasAt(record->ClientLoginTime) || HasAt(record->ClientAppID)) {
    return -1;
  }
  return 0;
}
