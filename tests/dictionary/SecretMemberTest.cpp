/*
 * Checks the secret-member rules three ways. IsSecretMemberName must match whole names exactly and
 * case-sensitively. Every member of the package catalogue whose name merely hints at a secret must
 * either be recognised as secret or be listed as harmless. MaskSecretMembers must overwrite only
 * the secret members of a record, using a hand-built field description.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "datastruct/FieldDescribe.h"
#include "dictionary/PackageDefine.h"
#include "dictionary/SecretMember.h"

namespace {

TEST(SecretMemberTest, NamesOfSecretsAreRecognisedExactly) {
  for (const char* name :
       {"Password", "OldPassword", "NewPassword", "BankPassWord", "OpPassWord", "FuPassWord",
        "FutureAccPwd", "OneTimePassword", "AuthCode", "AuthInfo", "SmsCode", "Token", "PinKey",
        "MacKey", "CurrentKey", "AuthKey", "FrontHandshakeData", "ApiHandshakeData"}) {
    EXPECT_TRUE(IsSecretMemberName(name)) << name;
  }
  // These show the match is neither case-insensitive ("password"), nor by prefix ("Password2",
  // "FrontHandshakeDataLen"), nor by substring ("BankPwdFlag"); the empty name is not a secret.
  for (const char* name : {"password", "Password2", "KeyID", "BankPwdFlag", "CryptoKeyVersion",
                           "FrontHandshakeDataLen", "UserID", ""}) {
    EXPECT_FALSE(IsSecretMemberName(name)) << name;
  }
}

// Lowercases a copy, then looks for any hint as a substring, e.g. "BankPwdFlag" becomes
// "bankpwdflag", which contains "pwd". The cast to unsigned char keeps tolower defined for bytes
// above 127.
bool LooksSecret(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* hint :
       {"pass", "pwd", "key", "token", "otp", "handshake", "authcode", "authinfo", "smscode"}) {
    if (name.find(hint) != std::string::npos) return true;
  }
  return false;
}

// Every member of the classes that packages carry whose name hints at a
// secret must be decided on: masked, or listed here as harmless.
TEST(SecretMemberTest, EverySuspiciousMemberOfTheCatalogueIsDecided) {
  // A member that LooksSecret flags but IsSecretMemberName rejects must be named here. Otherwise
  // the test fails and reports the member and its class.
  const std::set<std::string> harmless = {"ApiHandshakeDataLen",
                                          "BankPwdFlag",
                                          "CryptoKeyVersion",
                                          "FrontHandshakeDataLen",
                                          "FuturePwdFlag",
                                          "IsUsingOTP",
                                          "KeyID",
                                          "KeyKind",
                                          "OTPType",
                                          "OTPVendorsID",
                                          "SecuPwdFlag"};
  // Walks every package define, each of its FieldUseCount field uses, and every member of each
  // use's description.
  for (const TPackageDefine& define : QDXPackageDefines) {
    for (int i = 0; i < define.FieldUseCount; ++i) {
      const CFieldDescribe* describe = define.FieldUses[i].FieldDescribe;
      for (int m = 0; m < describe->GetMemberCount(); ++m) {
        const std::string name = describe->GetMember(m).m_szName;
        if (!LooksSecret(name)) continue;
        EXPECT_TRUE(IsSecretMemberName(name.c_str()) || harmless.count(name) != 0)
            << name << " of " << describe->GetClassName();
      }
    }
  }
}

// A description with a short secret array, a secret int and a plain array.
struct TMaskRecord {
  char Password[4];
  int Token;
  char UserID[8];
};

void DescribeMaskRecord();
// DescribeMaskRecord is declared first so the description can be constructed with it as the
// callback that fills in its members.
CFieldDescribe g_maskDescribe(0x7FFF, sizeof(TMaskRecord), "TMaskRecord", "", DescribeMaskRecord);
void DescribeMaskRecord() {
  // Offsets come from offsetof and sizes match the struct, so the masking code sees the same
  // layout as TMaskRecord.
  g_maskDescribe.AddMember(MEMBER_TYPE_CHAR, offsetof(TMaskRecord, Password), 4, "Password");
  g_maskDescribe.AddMember(MEMBER_TYPE_INT, offsetof(TMaskRecord, Token), 4, "Token");
  g_maskDescribe.AddMember(MEMBER_TYPE_CHAR, offsetof(TMaskRecord, UserID), 8, "UserID");
}

TEST(SecretMemberTest, MaskReplacesSecretValuesOnly) {
  TMaskRecord record;
  std::memcpy(record.Password, "abc", 4);
  record.Token = 12345;
  std::memcpy(record.UserID, "trader1", 8);
  // Masks in place through a raw byte pointer to the record, guided only by g_maskDescribe.
  MaskSecretMembers(reinterpret_cast<char*>(&record), &g_maskDescribe);
  // The three characters become '*' and the trailing zero byte stays. The int Token is zeroed, and
  // the plain UserID array is left as it was.
  EXPECT_EQ(std::string(record.Password, 4), std::string("***\0", 4));
  EXPECT_EQ(record.Token, 0);
  EXPECT_STREQ(record.UserID, "trader1");
}

}  // namespace
