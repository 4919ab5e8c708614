// Submission of the client system information: the record is checked, then
// sent directly on the current session, always with request id 1000.
#include <cstring>

#include "dictionary/QdxData.h"
#include "event/Mutex.h"
#include "userapi/UserSystemInfoCheck.h"
#include "userapi/VorelQdxcUserApiImplBase.h"

namespace {

constexpr unsigned int kTidSubmitUserSystemInfo = 0x18657;
constexpr int kSubmitRequestId = 1000;

}  // namespace

int CVorelQdxcUserApiImplBase::SubmitUserSystemInfo(
    kvq_vemi::CVorelQdxcUserSystemInfoField* pUserSystemInfo) {
  CLockGuard<CSpinLock> guard(m_apiLock);
  CQDXUserSystemInfoField field;
  memcpy(&field, pUserSystemInfo, sizeof field);
  if (CheckUserSystemInfo(&field) != 0) {
    return kSystemInfoRefused;
  }
  PrepareRequest(kTidSubmitUserSystemInfo, kSubmitRequestId);
  AddRequestField(&CQDXUserSystemInfoField::m_Describe, &field);
  return RequestDirectly();
}
