// The API handshake of every new session: the handshake request naming the
// crypto key version, the front's key recovered from its answer with the
// handshake key's public half and kept as the session key, that key
// encrypted back in the verification request, and OnFrontConnected after a
// good verification answer. Each answer is acted on once, and only after
// this session sent its request: a stray or repeated answer would re-key the
// session or raise OnFrontConnected twice.
#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>

#include "dictionary/QdxData.h"
#include "userapi/FixedText.h"
#include "userapi/KeySettings.h"
#include "userapi/VorelQdxcUserApiImplBase.h"

namespace {

const unsigned int kTidApiHandshake = 0x18658;
const unsigned int kTidVerifyApiKey = 0x1865A;
// The library's own handshake failures reach OnRspError with this id.
const int kHandshakeErrorId = 4040;
const char kNoFieldMessage[] = "KVQ:API Front shake hand err: no field";
const char kDecodeMessage[] = "KVQ:API Front shake hand err: decode err";
const char kEncodeMessage[] = "KVQ:API Front shake hand err: encode err";
const char kVerifyMessage[] = "KVQ:API Front shake hand err";
// The session key store holds 32 bytes.
const int kSessionKeyBytes = 32;
// The field holds 301 bytes, but the handshake key makes one block.
const int kMaxFrontDataBytes = kHandshakeRsaBytes;

void PrintLine(const char* text) {
  printf("%s\n", text);
  fflush(stdout);
}

}  // namespace

bool CVorelQdxcUserApiImplBase::TakeHandshakeStep(int expected, int next) {
  return m_handshakeStep.compare_exchange_strong(expected, next, std::memory_order_acq_rel);
}

int CVorelQdxcUserApiImplBase::ReqApiHandshake() {
  CQDXReqApiHandshakeField field;
  memset(&field, 0, sizeof field);
  CopyFixedText(field.CryptoKeyVersion, m_cryptoKeyVersion.c_str(), m_cryptoKeyVersion.size() + 1,
                sizeof field.CryptoKeyVersion - 1);
  CLockGuard<CSpinLock> guard(m_apiLock);
  PrepareRequest(kTidApiHandshake, 0);
  AddRequestField(&CQDXReqApiHandshakeField::m_Describe, &field);
  // Set before the answer can arrive: it is handled on this thread.
  m_handshakeStep.store(RequestDirectly() == 0 ? HANDSHAKE_REQUESTED : HANDSHAKE_NONE,
                        std::memory_order_release);
  return 0;
}

int CVorelQdxcUserApiImplBase::ReqVerifyApiKey(CQDXReqVerifyApiKeyField* field) {
  CLockGuard<CSpinLock> guard(m_apiLock);
  PrepareRequest(kTidVerifyApiKey, 0);
  AddRequestField(&CQDXReqVerifyApiKeyField::m_Describe, field);
  if (RequestDirectly() == 0) {
    m_handshakeStep.store(HANDSHAKE_VERIFYING, std::memory_order_release);
  }
  return 0;
}

void CVorelQdxcUserApiImplBase::OnRspApiHandshake(CQDXCPackage* package) {
  if (!TakeHandshakeStep(HANDSHAKE_REQUESTED, HANDSHAKE_NONE)) {
    return;
  }
  CQDXRspInfoField info;
  if (package->GetSingleField(&CQDXRspInfoField::m_Describe, &info) <= 0) {
    return;
  }
  const int requestId = static_cast<int>(package->GetRequestId());
  if (info.ErrorID != 0) {
    PrintLine("Unsupported API");
    CVorelQdxcUserSpi* spi = GetSpi();
    if (spi != nullptr) {
      spi->OnRspError(reinterpret_cast<kvq_vemi::CVorelQdxcRspInfoField*>(&info), requestId, true);
    }
    return;
  }
  CQDXRspApiHandshakeField answer;
  memset(&answer, 0, sizeof answer);
  if (package->GetSingleField(&CQDXRspApiHandshakeField::m_Describe, &answer) <= 0) {
    PrintLine("API Handshake failed");
    ReportHandshakeError(kNoFieldMessage, requestId);
    return;
  }
  unsigned char key[kMaxFrontDataBytes];
  int keyLength = 0;
  const bool keyTaken = TakeSessionKey(answer, key, &keyLength);
  OPENSSL_cleanse(&answer, sizeof answer);
  if (!keyTaken) {
    ReportHandshakeError(kDecodeMessage, requestId);
    PrintLine("Decrypt handshake data failed");
    return;
  }
  CQDXReqVerifyApiKeyField verify;
  memset(&verify, 0, sizeof verify);
  int encrypted = 0;
  const int result =
      m_encryptHandshakeKey(key, keyLength, reinterpret_cast<unsigned char*>(verify.ApiHandshakeData),
                            &encrypted, m_cryptoKeyVersion.c_str());
  OPENSSL_cleanse(key, sizeof key);
  if (result != 0 || encrypted <= 0 || encrypted > static_cast<int>(sizeof verify.ApiHandshakeData)) {
    ReportHandshakeError(kEncodeMessage, requestId);
    PrintLine("Encrypt handshake data failed");
    return;
  }
  verify.ApiHandshakeDataLen = encrypted;
  ReqVerifyApiKey(&verify);
}

bool CVorelQdxcUserApiImplBase::TakeSessionKey(const CQDXRspApiHandshakeField& answer,
                                               unsigned char* key, int* keyLength) {
  const int dataLength = answer.FrontHandshakeDataLen;
  // The length is the front's: it is checked before anything is read, and
  // the key recovered into a buffer of a whole block before it is stored.
  const bool decrypted =
      dataLength >= 1 && dataLength <= kMaxFrontDataBytes &&
      ApidecryptFrontShakeHandData(reinterpret_cast<const unsigned char*>(answer.FrontHandshakeData),
                                   dataLength, key, keyLength, m_cryptoKeyVersion.c_str()) == 0 &&
      *keyLength >= 1 && *keyLength <= kSessionKeyBytes;
  // Requests of application threads read the key under the lock.
  CLockGuard<CSpinLock> guard(m_apiLock);
  OPENSSL_cleanse(m_handshakeKey, sizeof m_handshakeKey);
  m_handshakeKeyLength = 0;
  if (decrypted) {
    memcpy(m_handshakeKey, key, static_cast<size_t>(*keyLength));
    m_handshakeKeyLength = *keyLength;
  }
  return decrypted;
}

void CVorelQdxcUserApiImplBase::OnRspVerifyApiKey(CQDXCPackage* package) {
  if (!TakeHandshakeStep(HANDSHAKE_VERIFYING, HANDSHAKE_NONE)) {
    return;
  }
  CQDXRspInfoField info;
  if (package->GetSingleField(&CQDXRspInfoField::m_Describe, &info) <= 0) {
    return;
  }
  if (info.ErrorID != 0) {
    // The front's own message is not passed on.
    ReportHandshakeError(kVerifyMessage, static_cast<int>(package->GetRequestId()));
    return;
  }
  m_handshakeStep.store(HANDSHAKE_DONE, std::memory_order_release);
  CVorelQdxcUserSpi* spi = GetSpi();
  if (spi != nullptr) {
    spi->OnFrontConnected();
  }
}

void CVorelQdxcUserApiImplBase::ReportHandshakeError(const char* message, int requestId) {
  CVorelQdxcUserSpi* spi = GetSpi();
  if (spi == nullptr) {
    return;
  }
  kvq_vemi::CVorelQdxcRspInfoField info;
  memset(&info, 0, sizeof info);
  info.ErrorID = kHandshakeErrorId;
  CopyFixedText(info.ErrorMsg, message, strlen(message) + 1, sizeof info.ErrorMsg - 1);
  spi->OnRspError(&info, requestId, true);
}

void CVorelQdxcUserApiImplBase::ResetSessionExchanges() {
  m_handshakeStep.store(HANDSHAKE_NONE, std::memory_order_release);
  m_authenticationPending = false;
  OPENSSL_cleanse(m_authCode, sizeof m_authCode);
}

void CVorelQdxcUserApiImplBase::WipeSecrets() {
  CLockGuard<CSpinLock> guard(m_apiLock);
  OPENSSL_cleanse(m_authCode, sizeof m_authCode);
  OPENSSL_cleanse(m_handshakeKey, sizeof m_handshakeKey);
  m_handshakeKeyLength = 0;
  OPENSSL_cleanse(&m_lastLogin, sizeof m_lastLogin);
}
