/*
 * Sits between the application and a user API. Most operations pass straight through, while the
 * record handling before a login, and register and submit, depend on the AppType that the last
 * error-free authentication answer left. Each user API callback first updates the kept AppType,
 * then reaches the application's callback object under a thread-local marker, which lets Release
 * tell that it is being called from inside one. Register and submit first decipher the record's
 * first 16-byte block. The registered and collected records sit in members guarded by one mutex.
 * Init resets the AppType, so only an authentication after Init unlocks anything.
 */
#include "subtrader/VorelQdxcSubTraderApiImpl.h"

#include <cstdio>
#include <cstring>

#include "userapi/UserSystemInfoCheck.h"
#include "vorelqdxc/VorelQdxcSystemInfo.h"

namespace {

// These are AppType values from the authentication answer. Before a login, '1' collects a record
// on the spot and '2' sends the registered one. Only '3' lets the application call
// SubmitUserSystemInfo itself.
constexpr char kAppTypeCollect = '1';
constexpr char kAppTypeRegistered = '2';
constexpr char kAppTypeSubmit = '3';

// The first block of ClientSystemInfo: the record header and the start of
// its cipher text, enciphered as one.
constexpr int kHeaderBlockSize = 16;
// The header's second byte: '0' (complete) to '3' (incomplete).
constexpr unsigned char kHighestCompleteness = 3;

// These are the results of register and submit. The codes -1, -2 and -6 come from the header
// check, before AppType is looked at.
constexpr int kBadFormat = -1;
constexpr int kNotCollected = -2;
constexpr int kRegisterRefused = -3;
constexpr int kSubmitRefused = -4;
constexpr int kCheckFailed = -5;
constexpr int kUnknownHeader = -6;

// The wrapper whose callback object runs on this thread just now, if any.
thread_local const CQdxcSubTraderApiImpl* t_passingOn = nullptr;

// Sets the marker for the life of one callback and then restores the previous value. A callback
// nested on the same thread therefore leaves the outer wrapper still marked once it returns.
class CPassingOn {
 public:
  explicit CPassingOn(const CQdxcSubTraderApiImpl* api) : m_before(t_passingOn) {
    t_passingOn = api;
  }
  ~CPassingOn() { t_passingOn = m_before; }
  CPassingOn(const CPassingOn&) = delete;
  CPassingOn& operator=(const CPassingOn&) = delete;

 private:
  const CQdxcSubTraderApiImpl* m_before;
};

// The text of from (at most N - 1 characters) in to, the rest zero.
template <size_t N>
void CopyText(char (&to)[N], const char (&from)[N]) {
  // strnlen bounds the read even when from has no terminator. For example, with N of 11 and a full
  // 11-byte source, 10 characters are copied and the last byte is zeroed.
  const size_t length = strnlen(from, N - 1);
  memcpy(to, from, length);
  memset(to + length, 0, N - length);
}

}  // namespace

CQdxcSubTraderApiImpl::CQdxcSubTraderApiImpl(CVorelQdxcUserApi* inner, TBlockDecipher decipher)
    : m_inner(inner), m_spi(nullptr), m_appType(kAppTypeLoginOnly), m_decipher(decipher) {
  // Registered in the constructor, so no callback from inner is lost. m_spi starts null, so
  // callbacks that arrive before RegisterSpi still update the AppType but reach no application
  // object.
  m_inner->RegisterSpi(this);
}

CQdxcSubTraderApiImpl::~CQdxcSubTraderApiImpl() = default;

kvq_vemi::CVorelQdxcSubTraderApi* kvq_vemi::CVorelQdxcSubTraderApi::CreateQdxcSubTraderApi(
    const char* pszFlowPath) {
  CVorelQdxcUserApi* inner = CVorelQdxcUserApi::CreateQdxcUserApi(pszFlowPath, false, false);
  if (inner == nullptr) {
    return nullptr;
  }
  return new CQdxcSubTraderApiImpl(inner);
}

const char* kvq_vemi::CVorelQdxcSubTraderApi::GetApiVersion() {
  return CVorelQdxcUserApi::GetApiVersion();
}

// ---- operations passed on unchanged

#define QDXC_SUBTRADER_DEFINE_forward(Name, Result, Parameters, Arguments) \
  Result CQdxcSubTraderApiImpl::Name Parameters { return m_inner->Name Arguments; }
#define QDXC_SUBTRADER_DEFINE_own(Name, Result, Parameters, Arguments)
// Each operation in the .def file marked forward gets a body that calls the same-named user API
// method. Those marked own expand to nothing and are written out below.
#define VORELQDXC_SUBTRADER_API(Slot, Name, Result, Parameters, Arguments, Handling) \
  QDXC_SUBTRADER_DEFINE_##Handling(Name, Result, Parameters, Arguments)
#include "vorelqdxc/VorelQdxcSubTraderOperations.def"
#undef QDXC_SUBTRADER_DEFINE_forward
#undef QDXC_SUBTRADER_DEFINE_own

// ---- own operations

void CQdxcSubTraderApiImpl::Release() {
  // From inside a callback the user API could not stop its thread, which
  // would go on calling this object.
  if (t_passingOn == this) {
    fprintf(stderr,
            "CVorelQdxcSubTraderApi::Release refused inside a callback: call it from an "
            "application thread\n");
    return;
  }
  m_inner->Release();
  // The destructor is private, so this is the only way the object ends, and it must not be touched
  // afterwards.
  delete this;
}

void CQdxcSubTraderApiImpl::Init() {
  // Reset before starting, so an AppType kept from an earlier session cannot allow a submission.
  m_appType.store(kAppTypeLoginOnly, std::memory_order_release);
  m_inner->Init();
}

void CQdxcSubTraderApiImpl::RegisterSpi(kvq_vemi::CVorelQdxcSubTraderSpi* pSpi) {
  m_spi.store(pSpi, std::memory_order_release);
}

int CQdxcSubTraderApiImpl::DecodeAndSubstitueSystemInfoHeader(
    kvq_vemi::CVorelQdxcUserSystemInfoField* record) {
  // Checked before any byte is read, so a record shorter than one block is never read past its
  // length.
  if (record == nullptr || record->ClientSystemInfoLen < kHeaderBlockSize) {
    puts("Bad format user system info");
    return kBadFormat;
  }
  // Works on a copy, so a failed decipher leaves the record as it was. Only success writes the
  // plain block back.
  unsigned char block[kHeaderBlockSize];
  memcpy(block, record->ClientSystemInfo, sizeof block);
  if (m_decipher(block) != 0) {
    puts("User system info is not collected by KVQ");
    return kNotCollected;
  }
  memcpy(record->ClientSystemInfo, block, sizeof block);
  return 0;
}

int CQdxcSubTraderApiImpl::OpenHeader(kvq_vemi::CVorelQdxcUserSystemInfoField* record) {
  const int result = DecodeAndSubstitueSystemInfoHeader(record);
  if (result != 0) {
    return result;
  }
  // Treats the second plain byte as a digit: '0' gives 0 and '3' gives 3. A byte below '0', such
  // as '/', wraps to 255 and so also counts as unknown.
  const unsigned char completeness = static_cast<unsigned char>(record->ClientSystemInfo[1] - '0');
  return completeness > kHighestCompleteness ? kUnknownHeader : 0;
}

int CQdxcSubTraderApiImpl::RegisterUserSystemInfo(
    kvq_vemi::CVorelQdxcUserSystemInfoField* pUserSystemInfo) {
  const int result = OpenHeader(pUserSystemInfo);
  if (result != 0) {
    return result;
  }
  // By this point the header has already been deciphered in place, whatever the AppType.
  if (GetAppType() != kAppTypeRegistered) {
    puts("RegisterUserSystemInfo not permitted");
    return kRegisterRefused;
  }
  // The check works on a byte copy of the record in the dictionary type, leaving the caller's
  // record unchanged.
  CQDXUserSystemInfoField copy;
  memcpy(&copy, pUserSystemInfo, sizeof copy);
  if (CheckUserSystemInfo_Trader(&copy) != 0) {
    return kCheckFailed;
  }
  // Each registration overwrites the previous one, and every later login with AppType '2' reuses
  // this one record.
  std::lock_guard<std::mutex> guard(m_recordLock);
  if (!m_registered) {
    m_registered = std::make_unique<kvq_vemi::CVorelQdxcUserSystemInfoField>();
  }
  *m_registered = *pUserSystemInfo;
  return 0;
}

int CQdxcSubTraderApiImpl::SubmitUserSystemInfo(
    kvq_vemi::CVorelQdxcUserSystemInfoField* pUserSystemInfo) {
  const int result = OpenHeader(pUserSystemInfo);
  if (result != 0) {
    return result;
  }
  if (GetAppType() != kAppTypeSubmit) {
    puts("SubmitUserSystemInfo not permitted");
    return kSubmitRefused;
  }
  return m_inner->SubmitUserSystemInfo(pUserSystemInfo);
}

int CQdxcSubTraderApiImpl::ReqUserLogin(kvq_vemi::CVorelQdxcReqUserLoginField* pReqUserLogin,
                                        int nRequestID) {
  // Without a record the user API refuses the login; nothing goes before it.
  if (pReqUserLogin != nullptr) {
    // The AppType is read once, so a callback changing it meanwhile cannot select both branches.
    const char appType = GetAppType();
    if (appType == kAppTypeCollect) {
      SubmitCollectedRecord(*pReqUserLogin);
    } else if (appType == kAppTypeRegistered) {
      SubmitRegisteredRecord(*pReqUserLogin);
    }
  }
  // The submission's result does not stop the login.
  return m_inner->ReqUserLogin(pReqUserLogin, nRequestID);
}

void CQdxcSubTraderApiImpl::SubmitCollectedRecord(
    const kvq_vemi::CVorelQdxcReqUserLoginField& login) {
  auto record = std::make_unique<kvq_vemi::CVorelQdxcUserSystemInfoField>();
  int length = 0;
  // The collector fills the cipher text and reports its length through the reference.
  KVQ_GetSystemInfoUnAesEncode(record->ClientSystemInfo, length);
  record->ClientSystemInfoLen = length;
  CopyText(record->BrokerID, login.BrokerID);
  CopyText(record->UserID, login.UserID);
  std::lock_guard<std::mutex> guard(m_recordLock);
  // Kept in m_collected after the call, so the pointer handed to the user API stays valid until
  // the next collected submission replaces it. The lock is held across the submission.
  m_collected = std::move(record);
  m_inner->SubmitUserSystemInfo(m_collected.get());
}

void CQdxcSubTraderApiImpl::SubmitRegisteredRecord(
    const kvq_vemi::CVorelQdxcReqUserLoginField& login) {
  std::lock_guard<std::mutex> guard(m_recordLock);
  // With no registration yet, the login goes ahead without a record.
  if (!m_registered) {
    return;
  }
  CopyText(m_registered->BrokerID, login.BrokerID);
  CopyText(m_registered->UserID, login.UserID);
  m_inner->SubmitUserSystemInfo(m_registered.get());
}

// ---- callbacks of the user API

void CQdxcSubTraderApiImpl::TakeAuthenticatedAppType(
    kvq_vemi::CVorelQdxcRspAuthenticateField* answer, kvq_vemi::CVorelQdxcRspInfoField* info, int,
    bool) {
  // Only an answer without an error sets the AppType. A failed authentication leaves the previous
  // value in place.
  if (answer != nullptr && (info == nullptr || info->ErrorID == 0)) {
    m_appType.store(answer->AppType, std::memory_order_release);
  }
}

void CQdxcSubTraderApiImpl::TakeLoginResult(kvq_vemi::CVorelQdxcRspUserLoginField*,
                                            kvq_vemi::CVorelQdxcRspInfoField* info, int, bool) {
  // A failed login drops back to login-only, while a successful one keeps the authenticated
  // AppType.
  if (info != nullptr && info->ErrorID != 0) {
    m_appType.store(kAppTypeLoginOnly, std::memory_order_release);
  }
}

#define QDXC_SUBTRADER_APPTYPE_keep KeepAppType
#define QDXC_SUBTRADER_APPTYPE_reset ResetAppType
#define QDXC_SUBTRADER_APPTYPE_authenticate TakeAuthenticatedAppType
#define QDXC_SUBTRADER_APPTYPE_login TakeLoginResult
// Each callback in the .def file first applies its AppType rule (keep, reset, authenticate or
// login) to its own arguments, and only then is passed on. The callback object is loaded once, so
// a concurrent RegisterSpi cannot swap it in the middle of a call.
#define VORELQDXC_SUBTRADER_SPI(Slot, Name, Parameters, Arguments, AppType) \
  void CQdxcSubTraderApiImpl::Name Parameters {                          \
    QDXC_SUBTRADER_APPTYPE_##AppType Arguments;                           \
    kvq_vemi::CVorelQdxcSubTraderSpi* spi = m_spi.load(std::memory_order_acquire); \
    if (spi != nullptr) {                                                 \
      CPassingOn passing(this);                                           \
      spi->Name Arguments;                                                \
    }                                                                     \
  }
#include "vorelqdxc/VorelQdxcSubTraderOperations.def"
#undef QDXC_SUBTRADER_APPTYPE_keep
#undef QDXC_SUBTRADER_APPTYPE_reset
#undef QDXC_SUBTRADER_APPTYPE_authenticate
#undef QDXC_SUBTRADER_APPTYPE_login

// The two checks agree case for case.
int CheckUserSystemInfo_Trader(CQDXUserSystemInfoField* record) {
  return CheckUserSystemInfo(record);
}
