/*
 * Decides by exact name whether a dictionary member holds a secret, and blanks such members in a
 * decoded record. MaskSecretMembers walks the field description member by member, and for each
 * name found in the fixed list it zeroes the bytes at the member's offset, then writes the mask
 * into character arrays.
 */
#include "dictionary/SecretMember.h"

#include <algorithm>
#include <cstring>

#include "datastruct/FieldDescribe.h"

const char QDXC_SECRET_MASK[] = "******";

namespace {

// Every member name of the dictionary that holds a secret. Names that merely
// mention one (KeyID, BankPwdFlag, CryptoKeyVersion, ...) describe it and
// stay visible.
const char* const kSecretMemberNames[] = {
    "ApiHandshakeData",
    "AuthCode",
    "AuthInfo",
    "AuthKey",
    "BankPassWord",
    "CurrentKey",
    "FirstOTP",
    "FrontHandshakeData",
    "FuPassWord",
    "FutureAccPwd",
    "MacKey",
    "NewBankPassWord",
    "NewPassword",
    "OldPassword",
    "OneTimePassword",
    "OpPassWord",
    "Password",
    "PasswordDeprecated",
    "PinKey",
    "PreAuthCode",
    "SecondOTP",
    "SmsCode",
    "Token",
};

}  // namespace

bool IsSecretMemberName(const char* memberName) {
  for (const char* secret : kSecretMemberNames) {
    // The match is exact and case-sensitive, so a name such as "password" or "PasswordExt" is not
    // secret. memberName must not be null.
    if (std::strcmp(secret, memberName) == 0) return true;
  }
  return false;
}

void MaskSecretMembers(char* record, const CFieldDescribe* describe) {
  for (int i = 0; i < describe->GetMemberCount(); ++i) {
    const TMemberDescribe& member = describe->GetMember(i);
    if (!IsSecretMemberName(member.m_szName)) continue;
    char* value = record + member.m_nStructOffset;
    // Zeroing first leaves the last byte NUL, so the mask copied below stays terminated.
    std::memset(value, 0, member.m_nSize);
    if (member.m_nType == MEMBER_TYPE_CHAR && member.m_nSize > 1) {
      const size_t room = static_cast<size_t>(member.m_nSize) - 1;
      // Room keeps one byte for the terminator. A 4-byte array takes "***" and keeps its zero last
      // byte; a 10-byte array takes all 6 mask characters and stays zero after them. A 1-byte
      // array stays a single zero byte.
      std::memcpy(value, QDXC_SECRET_MASK, std::min(room, sizeof(QDXC_SECRET_MASK) - 1));
    }
  }
}
