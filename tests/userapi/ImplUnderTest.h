// The user API object as the tests build it: CVorelQdxcUserApiImpl made as
// CreateQdxcUserApi makes it, with a query clock that a test may move and a
// view of the shared request package and of the dialog flow's memory.
#ifndef QDXC_TESTS_USERAPI_IMPLUNDERTEST_H
#define QDXC_TESTS_USERAPI_IMPLUNDERTEST_H

#include <algorithm>
#include <string>

#include "userapi/VorelQdxcUserApiImpl.h"
#include "userapi/VorelQdxcUserDialogFlow.h"

class CImplUnderTest : public CVorelQdxcUserApiImpl {
 public:
  // Release ends it.
  static CImplUnderTest* Create(const char* flowPath, CClockSource* queryClock = nullptr) {
    return new CImplUnderTest(flowPath, PrepareCreation(), false, false, queryClock);
  }

  // The shared request package as the last request left it.
  CQDXCPackage* RequestPackage() { return &m_requestPackage; }

  // Whether the bytes lie anywhere in the request package's buffer or in
  // the memory of the dialog flow's record store, read records included.
  bool RequestMemoryHolds(const std::string& bytes) {
    auto holds = [&bytes](const char* data, int size) {
      return std::search(data, data + size, bytes.begin(), bytes.end()) != data + size;
    };
    CLockGuard<CSpinLock> guard(m_apiLock);
    CPackageBuffer* buffer = m_requestPackage.GetPackageBuffer();
    bool found = buffer != nullptr && holds(buffer->Data(), buffer->Length());
    if (GetDialogFlow() != nullptr) {
      GetDialogFlow()->ForEachStoreChunk(
          [&](const char* data, int size) { found = found || holds(data, size); });
    }
    return found;
  }

 private:
  using CVorelQdxcUserApiImpl::CVorelQdxcUserApiImpl;
};

#endif
