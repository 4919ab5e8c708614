// The user API object as the tests build it: CVorelQdxcUserApiImpl made as
// CreateQdxcUserApi makes it, with a query clock that a test may move and a
// view of the shared request package.
#ifndef QDXC_TESTS_USERAPI_IMPLUNDERTEST_H
#define QDXC_TESTS_USERAPI_IMPLUNDERTEST_H

#include "userapi/VorelQdxcUserApiImpl.h"

class CImplUnderTest : public CVorelQdxcUserApiImpl {
 public:
  // Release ends it.
  static CImplUnderTest* Create(const char* flowPath, CClockSource* queryClock = nullptr) {
    return new CImplUnderTest(flowPath, PrepareCreation(), false, false, queryClock);
  }

  // The shared request package as the last request left it.
  CQDXCPackage* RequestPackage() { return &m_requestPackage; }

 private:
  using CVorelQdxcUserApiImpl::CVorelQdxcUserApiImpl;
};

#endif
