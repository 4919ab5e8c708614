#include "userapi/UserSystemInfoCheck.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <functional>

namespace {

CQDXUserSystemInfoField PassingRecord() {
  CQDXUserSystemInfoField record;
  memset(&record, 0, sizeof record);
  strcpy(record.BrokerID, "9999");
  strcpy(record.UserID, "trader");
  record.ClientSystemInfoLen = 264;
  strcpy(record.ClientPublicIP, "203.0.113.7");
  record.ClientIPPort = 50000;
  strcpy(record.ClientLoginTime, "09:07:02");
  strcpy(record.ClientAppID, "client_app_1.0");
  return record;
}

struct TCase {
  const char* what;
  std::function<void(CQDXUserSystemInfoField&)> change;
  int result;
};

TEST(UserSystemInfoCheckTest, BoundaryTable) {
  using R = CQDXUserSystemInfoField;
  const TCase cases[] = {
      {"passing record", [](R&) {}, 0},
      {"length 0", [](R& r) { r.ClientSystemInfoLen = 0; }, -1},
      {"length 1", [](R& r) { r.ClientSystemInfoLen = 1; }, 0},
      {"length 272", [](R& r) { r.ClientSystemInfoLen = 272; }, 0},
      {"length 273", [](R& r) { r.ClientSystemInfoLen = 273; }, -1},
      {"length -1", [](R& r) { r.ClientSystemInfoLen = -1; }, -1},
      {"port -1", [](R& r) { r.ClientIPPort = -1; }, -1},
      {"port 0", [](R& r) { r.ClientIPPort = 0; }, 0},
      {"port 65535", [](R& r) { r.ClientIPPort = 65535; }, 0},
      {"port 65536", [](R& r) { r.ClientIPPort = 65536; }, -1},
      {"@ in BrokerID", [](R& r) { strcpy(r.BrokerID, "99@9"); }, -1},
      {"@ in UserID", [](R& r) { strcpy(r.UserID, "@"); }, -1},
      {"@ in ClientPublicIP", [](R& r) { strcpy(r.ClientPublicIP, "1.2.3.4@"); }, -1},
      {"@ in ClientLoginTime", [](R& r) { strcpy(r.ClientLoginTime, "09@07"); }, -1},
      {"@ in ClientAppID", [](R& r) { strcpy(r.ClientAppID, "app@"); }, -1},
      // Not checked.
      {"@ in ClientSystemInfo", [](R& r) { strcpy(r.ClientSystemInfo, "2@2024"); }, 0},
      {"@ in OldClientPublicIP", [](R& r) { strcpy(r.OldClientPublicIP, "@"); }, 0},
      {"@ in ClientLoginRemark", [](R& r) { strcpy(r.ClientLoginRemark, "@"); }, 0},
      // '@' after the terminator is not part of the text.
      {"@ after the text", [](R& r) { r.UserID[10] = '@'; }, 0},
      // A member that fills its array is searched within it only: the '@'
      // that follows in the next member is not its own.
      // A member that fills its array is searched within it only: what
      // follows it belongs to a member that is not checked.
      {"full ClientPublicIP, @ in the remark behind it",
       [](R& r) {
         memset(r.ClientPublicIP, 'P', sizeof r.ClientPublicIP);
         r.ClientLoginRemark[0] = '@';
       },
       0},
      {"full UserID, an @ byte in the length behind it",
       [](R& r) {
         memset(r.UserID, 'U', sizeof r.UserID);
         // The padding up to the length too, if there is any.
         char* bytes = reinterpret_cast<char*>(&r);
         memset(bytes + offsetof(R, UserID) + sizeof r.UserID, 'p',
                offsetof(R, ClientSystemInfoLen) - offsetof(R, UserID) - sizeof r.UserID);
         r.ClientSystemInfoLen = '@';
       },
       0},
      {"full ClientAppID with @ at its end",
       [](R& r) {
         memset(r.ClientAppID, 'A', sizeof r.ClientAppID);
         r.ClientAppID[sizeof r.ClientAppID - 1] = '@';
       },
       -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    CQDXUserSystemInfoField record = PassingRecord();
    c.change(record);
    // The record alone in a block of its own size.
    std::unique_ptr<CQDXUserSystemInfoField> block(new CQDXUserSystemInfoField(record));
    EXPECT_EQ(CheckUserSystemInfo(block.get()), c.result);
  }
}

}  // namespace
