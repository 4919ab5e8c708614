// Client authentication: the request names the broker, the user, the
// product and the application and keeps the authentication code in the
// library; a challenge of the front is answered with the code as an AES-128
// key, and only an answer that carries a result reaches the application.
// The code never goes to the front. A code shorter than 16 characters, the
// empty one included, is zero-padded to the key. Every challenge that comes
// while an authentication of this session waits for its result is answered
// with the same key; one with no waiting request is ignored, since answering
// it would encrypt any text for anyone under the code.
#include <openssl/crypto.h>

#include <cstring>

#include "datastruct/FieldIterator.h"
#include "dictionary/QdxData.h"
#include "userapi/FixedText.h"
#include "userapi/KAES.h"
#include "userapi/VorelQdxcUserApiImplBase.h"

namespace {

const unsigned int kTidAuthenticate = 0x3010;
const char kAppType = '4';
// The challenge text: eight blocks of 16 bytes.
const size_t kChallengeBytes = 128;
const size_t kBlockBytes = 16;
const int kAuthCodeKeyBytes = 16;

}  // namespace

int CVorelQdxcUserApiImplBase::ReqAuthenticate(kvq_vemi::CVorelQdxcReqAuthenticateField* record,
                                               int requestId) {
  if (record == nullptr) {
    return kNoRecord;
  }
  CQDXAuthenticationInfoField field;
  memset(&field, 0, sizeof field);
  CopyFixedText(field.BrokerID, record->BrokerID, sizeof record->BrokerID, sizeof field.BrokerID - 1);
  CopyFixedText(field.UserID, record->UserID, sizeof record->UserID, sizeof field.UserID - 1);
  CopyFixedText(field.UserProductInfo, record->UserProductInfo, sizeof record->UserProductInfo,
                sizeof field.UserProductInfo - 1);
  CopyFixedText(field.AppID, record->AppID, sizeof record->AppID, sizeof field.AppID - 1);
  field.AppType = kAppType;
  CLockGuard<CSpinLock> guard(m_apiLock);
  PrepareRequest(kTidAuthenticate, requestId);
  AddRequestField(&CQDXAuthenticationInfoField::m_Describe, &field);
  const int result = RequestToDialogFlow();
  // The code is kept only while the request it belongs to waits.
  OPENSSL_cleanse(m_authCode, sizeof m_authCode);
  if (result == 0) {
    CopyFixedText(m_authCode, record->AuthCode, sizeof record->AuthCode, kAuthCodeKeyBytes);
  }
  m_authenticationPending = result == 0;
  return result;
}

void CVorelQdxcUserApiImplBase::OnRspAuthenticate(CQDXCPackage* package, unsigned short /*series*/) {
  CVorelQdxcUserSpi* spi = GetSpi();
  CQDXRspInfoField info;
  const bool hasInfo = package->GetSingleField(&CQDXRspInfoField::m_Describe, &info) > 0;
  auto* publicInfo = hasInfo ? reinterpret_cast<kvq_vemi::CVorelQdxcRspInfoField*>(&info) : nullptr;
  const int requestId = static_cast<int>(package->GetRequestId());
  CNamedFieldIterator it(package->Address(), package->Address() + package->Length(),
                         &CQDXAuthenticationInfoField::m_Describe);
  if (it.IsEnd()) {
    if (spi != nullptr) spi->OnRspAuthenticate(nullptr, publicInfo, requestId, true);
    return;
  }
  CQDXAuthenticationInfoField field;
  it.Retrieve(&field);
  if (field.IsResult == 0) {
    if (AnswerChallenge(&field)) {
      CLockGuard<CSpinLock> guard(m_apiLock);
      PrepareRequest(kTidAuthenticate, requestId);
      AddRequestField(&CQDXAuthenticationInfoField::m_Describe, &field);
      RequestToDialogFlow();
    }
    OPENSSL_cleanse(&field, sizeof field);
    return;
  }
  {
    // A result ends the authentication: its code is no longer needed.
    CLockGuard<CSpinLock> guard(m_apiLock);
    m_authenticationPending = false;
    OPENSSL_cleanse(m_authCode, sizeof m_authCode);
  }
  it.Next();
  kvq_vemi::CVorelQdxcRspAuthenticateField result;
  memset(&result, 0, sizeof result);
  memcpy(result.BrokerID, field.BrokerID, sizeof result.BrokerID);
  memcpy(result.UserID, field.UserID, sizeof result.UserID);
  memcpy(result.UserProductInfo, field.UserProductInfo, sizeof result.UserProductInfo);
  memcpy(result.AppID, field.AppID, sizeof result.AppID);
  result.AppType = field.AppType;
  if (spi != nullptr) {
    spi->OnRspAuthenticate(&result, publicInfo, requestId,
                           package->GetChain() == CQDXCPackage::kChainLast && it.IsEnd());
  }
}

bool CVorelQdxcUserApiImplBase::AnswerChallenge(CQDXAuthenticationInfoField* challenge) {
  char key[kAuthCodeKeyBytes];
  {
    CLockGuard<CSpinLock> guard(m_apiLock);
    if (!m_authenticationPending) {
      return false;
    }
    memcpy(key, m_authCode, sizeof key);
  }
  // The text up to its end, at most 128 bytes, zero-filled to eight blocks.
  unsigned char text[kChallengeBytes] = {};
  memcpy(text, challenge->AuthInfo, strnlen(challenge->AuthInfo, kChallengeBytes));
  KAES cipher(kAuthCodeKeyBytes, key);
  OPENSSL_cleanse(key, sizeof key);
  unsigned char code[kBlockBytes + 1];
  for (size_t block = 0; block < kChallengeBytes / kBlockBytes; ++block) {
    cipher.AESAuth(text + block * kBlockBytes, code);
    memcpy(challenge->AuthInfo + block * kBlockBytes, code, kBlockBytes);
  }
  challenge->AuthInfo[kChallengeBytes] = '\0';
  OPENSSL_cleanse(text, sizeof text);
  OPENSSL_cleanse(code, sizeof code);
  return true;
}
