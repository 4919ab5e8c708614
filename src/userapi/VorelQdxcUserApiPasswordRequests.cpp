// The requests that carry passwords: the first 16 bytes of each of their two
// password members are replaced by their AES-128 encryption under the
// session key of the API handshake before the record is encoded, always or
// when the front's package version asks for it. The caller's record is not
// changed, and the encoded request is wiped from the request package once
// it has been handed on or refused.
#include <openssl/crypto.h>

#include <cstddef>
#include <cstring>

#include "dictionary/QdxData.h"
#include "userapi/VorelQdxcUserApiImplBase.h"
#include "userapi/baseEncryptMethod.h"

namespace {

// The password block is written into a zeroed buffer of this size, whose
// first 40 bytes go back into the member.
const size_t kPasswordBufferBytes = 81;

}  // namespace

void CVorelQdxcUserApiImplBase::EncryptPassword(char* member) {
  unsigned char block[kPasswordBufferBytes] = {};
  EncodeDataUsingAesKey(reinterpret_cast<const unsigned char*>(member), block, m_handshakeKey);
  memcpy(member, block, kPasswordBlockBytes);
  OPENSSL_cleanse(block, sizeof block);
}

void CVorelQdxcUserApiImplBase::WipeRequestPackage() {
  CPackageBuffer* buffer = m_requestPackage.GetPackageBuffer();
  if (buffer != nullptr) {
    OPENSSL_cleanse(buffer->Data(), static_cast<size_t>(buffer->Length()));
  }
}

int CVorelQdxcUserApiImplBase::SendWithPasswords(unsigned int tid, int requestId, int encryptAbove,
                                                 const CFieldDescribe* describe, void* copy,
                                                 size_t first, size_t second) {
  CLockGuard<CSpinLock> guard(m_apiLock);
  PrepareRequest(tid, requestId);
  if (m_frontPackageVersion.load(std::memory_order_acquire) > encryptAbove) {
    EncryptPassword(static_cast<char*>(copy) + first);
    EncryptPassword(static_cast<char*>(copy) + second);
  }
  AddRequestField(describe, copy);
  const int result = RequestToDialogFlow();
  WipeRequestPackage();
  return result;
}

#define QDXC_PASSWORD_REQUEST(Name, Stem, Tid, First, Second, EncryptAbove)                     \
  int CVorelQdxcUserApiImplBase::Name(kvq_vemi::CVorelQdxc##Stem##Field* record, int requestId) { \
    static_assert(sizeof(CQDX##Stem##Field) == sizeof *record, "one layout");                    \
    static_assert(sizeof(CQDX##Stem##Field::First) > kPasswordBlockBytes &&                       \
                      sizeof(CQDX##Stem##Field::Second) > kPasswordBlockBytes,                    \
                  "password members of 41 bytes");                                                \
    if (record == nullptr) return kNoRecord;                                                      \
    CQDX##Stem##Field field;                                                                      \
    memcpy(&field, record, sizeof field);                                                         \
    const int result =                                                                            \
        SendWithPasswords(Tid, requestId, EncryptAbove, &CQDX##Stem##Field::m_Describe, &field,   \
                          offsetof(CQDX##Stem##Field, First), offsetof(CQDX##Stem##Field, Second)); \
    OPENSSL_cleanse(&field, sizeof field);                                                        \
    return result;                                                                                \
  }
#include "userapi/PasswordRequests.def"
